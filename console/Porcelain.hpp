#pragma once

#include <QColor>

// The laboratory console's light palette. Each colour is made on first use and shared for the run.
namespace vantorel::Porcelain {

const QColor& page();
const QColor& panel();
const QColor& tint();
const QColor& ink();
const QColor& grey();
const QColor& edge();
const QColor& orange();
const QColor& cobalt();

} // namespace vantorel::Porcelain
