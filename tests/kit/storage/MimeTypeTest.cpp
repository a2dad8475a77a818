// BMimeType: validity, supertypes, containment.
#include <gtest/gtest.h>

#include <string>

#include "MimeType.h"

TEST(MimeType, Validity)
{
	struct Case {
		std::string type;
		bool valid;
	} cases[] = {
	    {"image/png", true},
	    {"image", true},
	    {"application/x-vnd.Kel-Pictra", true},
	    {"image/svg+xml", true},
	    {"IMAGE/PNG", true},
	    {"", false},
	    {"/png", false},
	    {"image/", false},
	    {"image/png/x", false},
	    {"image/p ng", false},
	    {"image/png;q=1", false},
	    {"image/(png)", false},
	    {"text/\"x\"", false},
	    {"image/p\tng", false},
	    {"image/\xc3\xa9", false},
	    {"a/" + std::string(B_MIME_TYPE_LENGTH - 3, 'b'), true}, // the longest
	    {"a/" + std::string(B_MIME_TYPE_LENGTH - 2, 'b'), false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(BMimeType::IsValid(c.type.c_str()), c.valid) << c.type;
		BMimeType type(c.type.c_str());
		EXPECT_EQ(type.InitCheck(), c.valid ? B_OK : B_BAD_VALUE) << c.type;
		EXPECT_EQ(type.IsValid(), c.valid) << c.type;
		if (c.valid) {
			EXPECT_EQ(type.Type(), c.type) << c.type;
		} else {
			EXPECT_EQ(type.Type(), nullptr) << c.type;
		}
	}
	EXPECT_FALSE(BMimeType::IsValid(nullptr));
	EXPECT_EQ(BMimeType().InitCheck(), B_NO_INIT);
}

TEST(MimeType, SupertypeAndContainment)
{
	BMimeType png("image/png");
	BMimeType super;
	ASSERT_EQ(png.GetSupertype(&super), B_OK);
	EXPECT_STREQ(super.Type(), "image");
	EXPECT_TRUE(super.IsSupertypeOnly());
	EXPECT_FALSE(png.IsSupertypeOnly());
	EXPECT_EQ(super.GetSupertype(&super), B_BAD_VALUE);
	EXPECT_EQ(BMimeType().GetSupertype(&super), B_NO_INIT);

	struct Case {
		const char* container;
		const char* contained;
		bool contains;
	} cases[] = {
	    {"image", "image/png", true},     {"IMAGE", "image/png", true},
	    {"image", "image", true},         {"image/png", "image/png", true},
	    {"image/png", "Image/PNG", true}, {"image/png", "image", false},
	    {"image", "imagex/png", false},   {"image", "application/x-image", false},
	    {"ima", "image/png", false},
	};
	for (const Case& c : cases) {
		BMimeType container(c.container), contained(c.contained);
		EXPECT_EQ(container.Contains(&contained), c.contains)
		    << c.container << " contains " << c.contained;
	}
	EXPECT_FALSE(png.Contains(nullptr));
	EXPECT_TRUE(BMimeType("Image/Png") == png);
	EXPECT_TRUE(png == "IMAGE/PNG");
	EXPECT_TRUE(png != super);
	EXPECT_STREQ(B_FILE_MIME_TYPE, "application/octet-stream");
}
