// The program's own message codes, shared by the application object, the document window, the
// image view and the scaler. Each is four characters, the first in the most significant byte;
// the program's commands begin with a lower-case 'm'. The fields each message carries are named
// next to it.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
	kMsgOpenFilePanel = 'mFOP',    // show the application's open panel
	kMsgWindowQuit = 'mWQT',       // a document window is quitting (to the application)
	kMsgClipboardState = 'mCLP',   // "data_available" bool: the clipboard holds a bitmap
	kMsgUpdateStatus = 'mUPS',     // "status" string (optional), "colors" int32 (color_space)
	kMsgSelectionChanged = 'mSEL', // "has_selection" bool
	kMsgUndoState = 'mUNS',        // "can_undo" bool
	kMsgModified = 'mMOD',         // pixels of the image were edited
	kMsgCloseWindow = 'mCLS',      // close this window
	kMsgSaveToFile = 'mFSP',       // "be:translator", "be:type" int32, "directory" ref, "name"
	kMsgPageSetup = 'mPSU',        // page setup
	kMsgPrepareForPrint = 'mPPT',  // print: open the print options
	kMsgPrint = 'mPRT',            // "status" int32: the print options dialog closed
	kMsgClearSelection = 'mCSL',   // clear the selection
	kMsgSelectAll = 'mSAL',        // select the whole image
	kMsgFirstPage = 'mPGF',        // first, last, next and previous page
	kMsgLastPage = 'mPGL',
	kMsgNextPage = 'mPGN',
	kMsgPrevPage = 'mPGP',
	kMsgGoToPage = 'mGTP',         // "page" int32, 1-based
	kMsgNextFile = 'mFLN',         // next image file of the folder
	kMsgPrevFile = 'mFLP',         // previous image file of the folder
	kMsgDitherImage = 'mDIM',      // toggle dithering
	kMsgRotate90 = 'mR90',         // rotate clockwise
	kMsgRotate270 = 'mR27',        // rotate counter-clockwise
	kMsgMirrorVertical = 'mMIV',   // swap left and right
	kMsgMirrorHorizontal = 'mMIH', // swap top and bottom
	kMsgInvert = 'mINV',           // invert the colours
	kMsgSlideShow = 'mSSW',        // toggle the slide show
	kMsgSlideShowDelay = 'mSSD',   // "value" float, seconds
	kMsgOriginalSize = 'mOSZ',     // zoom 1:1
	kMsgZoomIn = 'mZIN',           // zoom in
	kMsgZoomOut = 'mZOU',          // zoom out
	kMsgScaleBilinear = 'mSBL',    // toggle bilinear scaling
	kMsgShrinkToWindow = 'mSTW',   // toggle shrinking large images to the window
	kMsgZoomToWindow = 'mZTW',     // toggle zooming small images to the window
	kMsgFullScreen = 'mFSC',       // toggle full screen
	kMsgShowCaption = 'mSCP',      // toggle the caption in full screen
	kMsgScalerDone = 'mIVD',       // a background scaling finished (scaler to view)
	kMsgSelectionBitmap = 'mSBT',  // ask a dragging view for its selection bitmap
};
