// BMimeType: validity, supertypes, containment, and the type database's answers (types by file
// name, aliases).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MimeType.h"
#include "TestUtil.h"

TEST(MimeType, Validity)
{
	// A supertype alone is valid, but an empty part on either side of the slash is not, nor is a
	// second slash. In the two length cases "a/" takes two characters, so B_MIME_TYPE_LENGTH - 3
	// more give one less than the constant, which leaves room for a terminator.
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
		// The constructor must agree with the static check, and a refused string leaves the object
		// without a type.
		BMimeType type(c.type.c_str());
		EXPECT_EQ(type.InitCheck(), c.valid ? B_OK : B_BAD_VALUE) << c.type;
		EXPECT_EQ(type.IsValid(), c.valid) << c.type;
		if (c.valid) {
			// One side is a string, so this compares the text. The type is kept as written:
			// IMAGE/PNG is not lowered.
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
	// A type that is only a supertype has none above it. Here the object is source and target at
	// once.
	EXPECT_EQ(super.GetSupertype(&super), B_BAD_VALUE);
	EXPECT_EQ(BMimeType().GetSupertype(&super), B_NO_INIT);

	// Case is ignored, and a supertype has to match as a whole: neither "ima" for image nor
	// "image" for imagex counts. Containment runs one way, so image/png does not contain image,
	// though a type contains itself.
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

TEST(MimeType, GuessByFileName)
{
	struct Case {
		const char* name;
		const char* type;
	} cases[] = {
	    {"photo.png", "image/png"},
	    {"PHOTO.JPG", "image/jpeg"},
	    {"/some/folder/scan.tiff", "image/tiff"},
	    {"relative/dir/anim.webp", "image/webp"},
	    {"old.bmp", "image/bmp"},
	    {"backup.tar.gz", "application/x-compressed-tar"}, // the longest pattern wins
	    {"image.png.txt", "text/plain"},                   // only the last extension counts
	    {"folder.png/picture.gif", "image/gif"},           // only the last component counts
	    {"no-extension", B_FILE_MIME_TYPE},
	    {"picture.pam-unknown", B_FILE_MIME_TYPE},
	    {"bad-utf8-\xff\xfe.png", "image/png"},
	    {"line\nbreak.jpeg", "image/jpeg"},
	};
	for (const Case& c : cases) {
		// The type starts with another value, so a call that reports success without storing an
		// answer is caught.
		BMimeType type("text/x-stale");
		ASSERT_EQ(BMimeType::GuessMimeType(c.name, &type), B_OK) << c.name;
		// A name that matches no pattern still succeeds, with the generic type. Callers cannot
		// tell an unknown name by the status.
		EXPECT_STREQ(type.Type(), c.type) << c.name;
	}
	BMimeType type;
	EXPECT_EQ(BMimeType::GuessMimeType(nullptr, &type), B_BAD_VALUE);
	EXPECT_EQ(BMimeType::GuessMimeType("a.png", nullptr), B_BAD_VALUE);
	// An empty name is an error, unlike a name without an extension.
	EXPECT_EQ(BMimeType::GuessMimeType("", &type), B_BAD_VALUE);
}

TEST(MimeType, GuessNeverReadsTheFile)
{
	// PNG bytes under a text name, and a folder under an image name: the name decides.
	const std::filesystem::path dir = pictra_test::MakeScratchDir("mime-guess");
	const std::filesystem::path text = dir / "really-a-png.txt";
	pictra_test::WriteFileBytes(text, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13});
	const std::filesystem::path folder = dir / "folder.gif";
	std::filesystem::create_directory(folder);
	BMimeType type;
	// The full path of an existing file is passed, so a guess that looked at the contents could
	// open it and would answer image/png.
	ASSERT_EQ(BMimeType::GuessMimeType(text.c_str(), &type), B_OK);
	EXPECT_STREQ(type.Type(), "text/plain");
	ASSERT_EQ(BMimeType::GuessMimeType(folder.c_str(), &type), B_OK);
	EXPECT_STREQ(type.Type(), "image/gif");
}

TEST(MimeType, CanonicalType)
{
	// An alias is replaced by its main type, and a known type comes back in the database's
	// spelling, so IMAGE/PNG turns into image/png. An unknown type keeps its own case.
	struct Case {
		const char* type;
		const char* canonical;
	} cases[] = {
	    {"image/png", "image/png"},
	    {"image/x-bmp", "image/bmp"}, // an alias
	    {"image/pjpeg", "image/jpeg"},
	    {"IMAGE/PNG", "image/png"},
	    {"Image/X-Bmp", "image/bmp"},
	    {"image/x-be-bitmap", "image/x-be-bitmap"}, // unknown to the database: as given
	    {"Image/X-Nothing", "Image/X-Nothing"},
	    {"image", "image"},
	};
	for (const Case& c : cases) {
		BMimeType type(c.type), canonical("text/x-stale");
		// The separate target goes first because the call after it overwrites the type being asked
		// about.
		ASSERT_EQ(type.GetCanonicalType(&canonical), B_OK) << c.type;
		EXPECT_STREQ(canonical.Type(), c.canonical) << c.type;
		// The object itself may take the answer.
		ASSERT_EQ(type.GetCanonicalType(&type), B_OK) << c.type;
		EXPECT_STREQ(type.Type(), c.canonical) << c.type;
	}
	BMimeType unset, canonical;
	// An unset type has nothing to look up and reports that, while a missing target is a bad
	// argument.
	EXPECT_EQ(unset.GetCanonicalType(&canonical), B_NO_INIT);
	EXPECT_EQ(BMimeType("image/png").GetCanonicalType(nullptr), B_BAD_VALUE);
}
