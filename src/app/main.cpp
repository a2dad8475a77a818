// Pictra's entry point. The document window and the image view are not built yet, so for now the
// program only checks that it starts and says what is missing.
#include <cstdio>

int main(int argc, char** argv)
{
	std::fprintf(stderr,
	             "Pictra: the viewer window is not built yet; the kit, the settings store and the "
	             "command-line companion are. %d file(s) given.\n",
	             argc - 1);
	return 0;
}
