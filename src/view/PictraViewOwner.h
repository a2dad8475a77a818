// PictraViewOwner: what the image view asks of the window it lives in, which the document window
// implements. The view finds it by its window (a view in any other window finds none, and then
// asks nothing: it leaves an edited image without a prompt and its pop-up menu holds only
// "Cancel"). Everything else the view tells its window goes by queued messages (PictraMessages.h).
//
// Threads: called on the window's thread, with the window locked.
#pragma once

class BMenu;

class PictraViewOwner
{
public:
	virtual ~PictraViewOwner() = default;

	// Fills `menu` (the view's pop-up menu) with the window's View menu items, which keep the
	// window as their target.
	virtual void BuildViewMenu(BMenu* menu) = 0;
	// Whether the shown image may be left: true unless it was edited and the user keeps it at
	// the close prompt.
	virtual bool ClosePrompt() = 0;
};
