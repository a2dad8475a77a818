// Qt started with the process's command line (kit::StartQt): Qt takes the options that are its
// own, the program gets the rest in order (its own "-name" among them where the platform leaves
// it, never the desktop entry's that the kit adds), and the display server that runs afterwards
// uses that application and deletes it at the end.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <string>
#include <vector>

#include "QtDisplay.h"
#include "QtRun.h"

TEST(StartQt, QtTakesItsOwnOptionsAndLeavesTheRestInOrder)
{
	ASSERT_EQ(QCoreApplication::instance(), nullptr);
	kit::SetDesktopEntry("org.pictra.StartQtTest");
	std::vector<std::string> given = {"pictra", "--zoom", "2",      "-platform", "offscreen",
	                                  "a.png",  "-style", "fusion", "-reverse",  "-name",
	                                  "mine",   "--",     "-b.png"};
	std::vector<char*> argv;
	for (std::string& arg : given)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	int argc = int(given.size());
	kit::StartQt(&argc, argv.data());

	ASSERT_NE(QCoreApplication::instance(), nullptr);
	EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
	EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
	EXPECT_TRUE(QGuiApplication::isRightToLeft());
	std::vector<std::string> left(argv.begin(), argv.begin() + argc);
	// The offscreen platform takes no "-name": the user's stays, the kit's own is gone.
	EXPECT_EQ(left, (std::vector<std::string>{"pictra", "--zoom", "2", "a.png", "-name", "mine",
	                                          "--", "-b.png"}));
	EXPECT_EQ(argv[size_t(argc)], nullptr);

	{
		pictra_test::QtRun run;
		run.Run([] {});
	}
	EXPECT_EQ(QCoreApplication::instance(), nullptr);
	kit::SetDesktopEntry("");
}
