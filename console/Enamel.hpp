#pragma once

#include <QColor>

// The optical console's dark palette. Each colour is made on first use and shared for the run.
namespace vantorel::Enamel {

const QColor& base();      // window, receiver trace and camera bar background
const QColor& panel();     // header, transport, inspector and popover background
const QColor& raised();    // inactive circuit buttons, the energy bar's track
const QColor& edge();      // hairlines and control borders: white at opacity 0.115
const QColor& ink();       // default text
const QColor& secondary(); // captions, inactive controls
const QColor& dim();       // faint readouts
const QColor& gold();      // accent: amber light, active controls, the control tint
const QColor& cyan();      // cyan light
const QColor& green();     // the running state

} // namespace vantorel::Enamel
