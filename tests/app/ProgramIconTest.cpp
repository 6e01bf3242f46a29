#include "app/ProgramIcon.hpp"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// The icon theme settings of the process, put back after each case.
class ProgramIconTest : public ::testing::Test {
protected:
  void TearDown() override {
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setFallbackSearchPaths(fallbackPaths);
    QIcon::setThemeName(theme);
  }

  const QStringList searchPaths = QIcon::themeSearchPaths();
  const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
  const QString theme = QIcon::themeName();
  QTemporaryDir folder;
};

// Where no icon theme is installed the window still has the program's picture; where the theme has a
// "vantorel" icon (the one the install puts there, or the desktop's own) that one is used.
TEST_F(ProgramIconTest, TheWindowHasAnIconWithOrWithoutAnIconTheme) {
  ASSERT_TRUE(folder.isValid());
  const QDir root(folder.path());
  // A theme that holds only a plain red "vantorel".
  ASSERT_TRUE(root.mkpath("themed/hicolor/32x32/apps"));
  QFile index(root.filePath("themed/hicolor/index.theme"));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
  index.close();
  QImage red(32, 32, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  ASSERT_TRUE(red.save(root.filePath("themed/hicolor/32x32/apps/vantorel.png")));
  ASSERT_TRUE(root.mkpath("bare"));

  const struct Case {
    const char* themes;
    bool red;
  } cases[] = {{"bare", false}, {"themed", true}};
  for (const Case& c : cases) {
    QIcon::setThemeSearchPaths({root.filePath(c.themes)});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull()) << c.themes;
    const QImage picture = icon.pixmap(32, 32).toImage();
    ASSERT_FALSE(picture.isNull()) << c.themes;
    int64_t drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (qAlpha(picture.pixel(x, y)) > 128) ++drawn;
    EXPECT_GT(drawn, picture.width() * picture.height() / 4) << c.themes << ": an empty picture";
    EXPECT_EQ(picture.pixelColor(16, 16) == QColor(255, 0, 0), c.red) << c.themes;
  }
}

} // namespace
} // namespace vantorel
