#pragma once

#include <QOpenGLFunctions_3_3_Core>
#include <utility>

namespace vantorel {

using GL = QOpenGLFunctions_3_3_Core;

// Owns one OpenGL object name and deletes it with the functions it was made with. Move-only; it must
// be destroyed while its context is current.
class GlObject {
public:
  enum class Kind { buffer, texture, renderbuffer, framebuffer, vertexArray, program, shader };

  GlObject() = default;
  GlObject(GL& gl, Kind kind, GLuint name) : gl(&gl), kind(kind), name(name) {}
  GlObject(GlObject&& other) noexcept : gl(other.gl), kind(other.kind), name(std::exchange(other.name, 0)) {}
  GlObject& operator=(GlObject&& other) noexcept {
    if (this != &other) {
      release();
      gl = other.gl;
      kind = other.kind;
      name = std::exchange(other.name, 0);
    }
    return *this;
  }
  GlObject(const GlObject&) = delete;
  GlObject& operator=(const GlObject&) = delete;
  ~GlObject() { release(); }

  GLuint get() const { return name; }
  explicit operator bool() const { return name != 0; }

  static GlObject buffer(GL& gl);
  static GlObject texture(GL& gl);
  static GlObject renderbuffer(GL& gl);
  static GlObject framebuffer(GL& gl);
  static GlObject vertexArray(GL& gl);

private:
  void release();

  GL* gl = nullptr;
  Kind kind = Kind::buffer;
  GLuint name = 0;
};

} // namespace vantorel
