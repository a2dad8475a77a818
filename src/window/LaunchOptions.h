// LaunchOptions: what the command line asks of every document window of the run (pictra -f, -s,
// --slideshow=SECONDS, --fit, --zoom). Zeros and false mean "as the settings say". None of it is
// stored: the fit and the slide delay reach the windows as the preferences' values for this run
// (Preferences::OverrideForRun), full screen, the slide show and the zoom are applied to each
// window as it first shows, as the menu commands would be.
#pragma once

struct LaunchOptions {
	bool fullScreen = false;
	bool slideShow = false;
	float slideSeconds = 0; // > 0: the slide delay for this run
	bool fit = false;       // shrink images larger than the window to it
	float zoom = 0;         // > 0: the zoom factor for this run (neither fit mode then)
};
