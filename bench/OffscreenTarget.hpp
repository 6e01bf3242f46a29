#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>

// A framebuffer for the drawing benchmarks, standing in for the view's: an off-screen context, made
// current, with a colour texture of the given size attached. Needs a QGuiApplication.
namespace vantorel::benchgl {

struct OffscreenTarget {
  QOpenGLContext context;
  QOffscreenSurface surface;
  QOpenGLFunctions_3_3_Core* gl = nullptr;
  GLuint texture = 0;
  GLuint framebuffer = 0;

  OffscreenTarget(const QSurfaceFormat& format, int width, int height) {
    context.setFormat(format);
    context.create();
    surface.setFormat(context.format());
    surface.create();
    context.makeCurrent(&surface);
    gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&context);
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  }
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;
};

} // namespace vantorel::benchgl
