/*
 * Suites built on GuiAppTest share one application through gApp, which a global test environment
 * deletes after the tests.
 */
#include "GuiApp.h"

#include <QGuiApplication>

#include "Font.h"

namespace
{

QGuiApplication* gApp = nullptr;

class GuiAppEnvironment : public testing::Environment
{
public:
	void TearDown() override
	{
		delete gApp;
		gApp = nullptr;
	}
};

testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new GuiAppEnvironment);

} // namespace

void GuiAppTest::SetUpTestSuite()
{
	if (gApp != nullptr)
		return;
	qputenv("QT_QPA_PLATFORM", "offscreen");
	// Static because QGuiApplication keeps using argc and argv for its whole lifetime.
	static int argc = 1;
	static char name[] = "test_drawing";
	static char* argv[] = {name, nullptr};
	gApp = new QGuiApplication(argc, argv);
	kit::InitSystemFonts();
}
