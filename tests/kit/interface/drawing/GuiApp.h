// One QGuiApplication on the "offscreen" platform for the tests that need fonts, created by the
// first such test and destroyed when the test program ends.
#pragma once

#include <gtest/gtest.h>

class GuiAppTest : public testing::Test
{
protected:
	static void SetUpTestSuite();
};
