// KeyList: every key and mouse action of a document window, for people: the F1 window
// (KeyListWindow) and the manual page's KEYS section. It is made from the tables the window and
// its view act on — the view's own keys (PictraView::Keys()) and the window's commands that have
// a shortcut (PictraWindow::Commands(): the menu's label, Ctrl and the key, and a further key where
// the table has one) — so it cannot say other than the program does; the mouse actions are the
// view's, listed here.
//
// Invariants: keys of the view that do the same are one entry, in the order of its table; with
// `translated` the texts are in the user's language, else the English source texts.
#pragma once

#include <string>
#include <vector>

struct KeyListEntry {
	std::string keys;   // "Ctrl+F, Ctrl+Return", "Return, Space"
	std::string action; // "Full Screen", "the next image file"
};

std::vector<KeyListEntry> KeyListKeys(bool translated);
std::vector<KeyListEntry> KeyListMouse(bool translated);
