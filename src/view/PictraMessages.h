// The message codes of Pictra's own commands and reports, and the application's signature, shared
// by the application, the document window and the image view. Each code is four characters, the
// first in the most significant byte; the program's own codes begin with a lower-case 'm'. The
// field names a message carries are listed beside it.
#pragma once

#include "SupportDefs.h"

// The application's signature: the recent documents it records and lists are filed under it.
inline constexpr const char* APP_SIG = "application/x-vnd.Kel-Pictra";

enum : uint32 {
	kMsgOpenFilePanel = 'mFOP',    // File "Open" → application
	kMsgWindowQuit = 'mWQT',       // a document window is quitting → application
	kMsgClipboardState = 'mCLP',   // "data_available" bool; application → every window
	kMsgUpdateStatus = 'mUPS',     // "status" string (optional), "colors" int32; view → window
	kMsgSelectionChanged = 'mSEL', // "has_selection" bool; view → window
	kMsgUndoState = 'mUNS',        // "can_undo" bool; undo record → window
	kMsgModified = 'mMOD',         // view → window
	kMsgCloseWindow = 'mCLS',
	kMsgSaveToFile = 'mFSP', // "be:translator", "be:type", "directory", "name"
	kMsgPageSetup = 'mPSU',
	kMsgPrepareForPrint = 'mPPT',
	kMsgPrint = 'mPRT', // "status" int32
	kMsgClearSelection = 'mCSL',
	kMsgSelectAll = 'mSAL',
	kMsgFirstPage = 'mPGF',
	kMsgLastPage = 'mPGL',
	kMsgNextPage = 'mPGN',
	kMsgPrevPage = 'mPGP',
	kMsgGoToPage = 'mGTP', // "page" int32, 1-based
	kMsgNextFile = 'mFLN',
	kMsgPrevFile = 'mFLP',
	kMsgDitherImage = 'mDIM',
	kMsgRotate90 = 'mR90',
	kMsgRotate270 = 'mR27',
	kMsgMirrorVertical = 'mMIV',
	kMsgMirrorHorizontal = 'mMIH',
	kMsgInvert = 'mINV',
	kMsgSlideShow = 'mSSW',      // View menu, or the view on Escape → window
	kMsgSlideShowDelay = 'mSSD', // "value" float, seconds
	kMsgOriginalSize = 'mOSZ',
	kMsgZoomIn = 'mZIN',
	kMsgZoomOut = 'mZOU',
	kMsgScaleBilinear = 'mSBL',
	kMsgShrinkToWindow = 'mSTW',
	kMsgZoomToWindow = 'mZTW',
	kMsgFullScreen = 'mFSC',
	kMsgShowCaption = 'mSCP',
	kMsgScalerDone = 'mIVD',      // a background scaling finished; scaler → view
	kMsgSelectionBitmap = 'mSBT', // reply: "be:_bitmap_ptr" pointer; view → view
	kMsgLoadProgress = 'mLDP',    // "load" int64; rows of a decode are ready; loader → view
	kMsgLoadDone = 'mLDD',        // "load" int64; a decode finished; loader → view
	kMsgLoadFailed = 'mLDF',      // the shown image could not be decoded whole; view → window
	// Opening windows in order: a window may be shown (its first picture is ready, or it waited
	// long enough), or its load failed ("failed" bool, "window" messenger); window → application.
	kMsgWindowReady = 'mWRD',
	kMsgShowWindow = 'mSHW', // the window's turn to show itself (or report); application → window
	kMsgWindowShown = 'mWSH', // done: shown, or reported and going ("failed", "window"); → app
};
