// The window under the user's locale. ctest runs this under a German and an American locale and
// sets ORLIMAR_EXPECT_DECIMAL_SEPARATOR to the separator each should give (see ui_tests.cmake).
#include <gtest/gtest.h>

#include <QLineEdit>

#include "ui/main_window.h"

namespace orlimar {
namespace {

TEST(SystemLocale, TheWindowStartsCleanWithTheEnvironmentsSeparator) {
    const QByteArray expected = qgetenv("ORLIMAR_EXPECT_DECIMAL_SEPARATOR");
    ASSERT_EQ(expected.size(), 1) << "set ORLIMAR_EXPECT_DECIMAL_SEPARATOR and LC_ALL";
    EXPECT_EQ(SystemDecimalSeparator(), static_cast<char32_t>(expected[0]));
    QStringList reports;
    MainWindowOptions options;
    options.Reporter = [&reports](const QString& text) { reports << text; };
    MainWindow window(std::move(options));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("E_K1"))->text(),
              QStringLiteral("0") + QLatin1Char(expected[0]) + QStringLiteral("2"));
    EXPECT_EQ(window.model().Params().Growth, 2.0);
}

}  // namespace
}  // namespace orlimar
