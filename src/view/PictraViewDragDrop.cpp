// Drag and drop of the selection: the drag offering every type a translator writes from it, the
// receivers' answers (B_COPY_TARGET: a file in a folder they name, or the data in a reply), and
// the selections other document windows drop here, which come over in an 'mSBT' exchange
// between the two views.
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "AppDefs.h"
#include "AtomicFile.h"
#include "Bitmap.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "Directory.h"
#include "Entry.h"
#include "Message.h"
#include "Messenger.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "TranslationUtils.h"
#include "TranslatorRoster.h"
#include "Window.h"

namespace
{

// A name that stays inside the folder it is made in: one non-empty path component, not "." or
// "..".
bool IsLeafName(const char* name)
{
	return name != nullptr && name[0] != '\0' && strchr(name, '/') == nullptr &&
	       strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// The translated bytes of the bitmap `stream` holds, in `type`; false when the translation fails.
bool Translate(BBitmapStream* stream, uint32 type, BMallocIO* out)
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	return roster != nullptr && roster->Translate(stream, nullptr, nullptr, out, type) == B_OK;
}

} // namespace

void PictraView::BeginDrag(BPoint sourcePoint)
{
	// The drag's snapshot is of the whole image (the copy waits for it).
	BBitmap* image = CopySelection(128, CopySize::kShown);
	if (image == nullptr)
		return;
	SetMouseEventMask(B_POINTER_EVENTS, 0);
	BMessage message(B_SIMPLE_DATA);
	message.AddInt32("be:actions", B_COPY_TARGET);
	message.AddString("be:clip_name", "Bitmap Clip");
	message.AddPoint("be:_source_point", sourcePoint);
	const BRect selected = fSelection.Rect();
	message.AddRect("be:_frame", selected);
	if (!AddSupportedTypes(&message, image)) {
		delete image;
		return;
	}
	message.AddString("be:types", B_FILE_MIME_TYPE);
	// The ants stand still while the selection is dragged; MouseDown and MouseUp restart them.
	fSelection.SetAnimates(false);
	// The image stays aligned with the selection as it is shown.
	const BPoint hotSpot((sourcePoint.x - selected.left) * fViewport.ScaleX(),
	                     (sourcePoint.y - selected.top) * fViewport.ScaleY());
	DragMessage(&message, image, B_OP_ALPHA, hotSpot, nullptr);
}

bool PictraView::AddSupportedTypes(BMessage* message, BBitmap* bitmap)
{
	BBitmapStream stream(bitmap);
	std::vector<translation_output> outputs;
	BTranslationUtils::GetOutputFormats(&stream, &outputs);
	for (const translation_output& output : outputs) {
		// The raw bitmap stream is the translators' own interchange format, no file type.
		if (strcmp(output.format.MIME, B_BITMAP_STREAM_MIME_TYPE) == 0)
			continue;
		message->AddString("be:types", output.format.MIME);
		message->AddString("be:filetypes", output.format.MIME);
		message->AddString("be:type_descriptions", output.format.name);
	}
	BBitmap* detached = nullptr;
	stream.DetachBitmap(&detached); // the caller keeps the bitmap
	return !outputs.empty();
}

bool PictraView::OutputFormatForType(BBitmap* bitmap, const char* mimeType,
                                     translation_format* format)
{
	BBitmapStream stream(bitmap);
	const bool found = BTranslationUtils::FindOutputFormat(&stream, mimeType, format);
	BBitmap* detached = nullptr;
	stream.DetachBitmap(&detached); // the caller keeps the bitmap
	return found;
}

void PictraView::HandleDrop(BMessage* message)
{
	const char* type = nullptr;
	entry_ref directory;
	const char* name = nullptr;
	const bool toFile = message->FindString("be:filetypes", &type) == B_OK &&
	                    message->FindRef("directory", &directory) == B_OK &&
	                    message->FindString("name", &name) == B_OK;
	const bool inMessage = !toFile && message->FindString("be:types", &type) == B_OK;
	if (!toFile && !inMessage)
		return;
	// The selection as it is now: it may have moved or changed since the drag began.
	BBitmap* bitmap = CopySelection(255, CopySize::kImage);
	if (bitmap == nullptr)
		return;
	translation_format format;
	if (!OutputFormatForType(bitmap, type, &format)) {
		delete bitmap;
		return;
	}
	if (toFile) {
		BDirectory folder(&directory);
		SaveToFile(&folder, name, bitmap, &format);
	} else {
		SendInMessage(message, bitmap, &format);
	}
}

void PictraView::SaveToFile(BDirectory* dir, const char* name, BBitmap* bitmap,
                            translation_format* format)
{
	BBitmapStream stream(bitmap);
	// The receiver has made an empty file `name` in a folder it names; it must not make us write
	// anywhere else, nor over a file it did not make. So the name must stay in the folder, and
	// the file must be there, a plain file (not a link that leads elsewhere) and empty.
	if (!IsLeafName(name) || dir->InitCheck() != B_OK)
		return;
	BEntry folder;
	BPath folderPath;
	if (dir->GetEntry(&folder) != B_OK || folder.GetPath(&folderPath) != B_OK)
		return;
	const std::string path = std::string(folderPath.Path()) + "/" + name;
	struct stat info;
	if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
		return;
	// Translated whole before anything is written, then put in place at once: a failed
	// translation leaves the receiver's file as it was.
	BMallocIO data;
	if (Translate(&stream, format->type, &data)) {
		AtomicFile file(path.c_str());
		if (file.InitCheck() == B_OK &&
		    file.Write(data.Buffer(), data.BufferLength()) == ssize_t(data.BufferLength()))
			file.Commit();
	}
	BNode node(path.c_str());
	BNodeInfo nodeInfo(&node);
	if (nodeInfo.InitCheck() == B_OK)
		nodeInfo.SetType(format->MIME);
}

void PictraView::SendInMessage(BMessage* request, BBitmap* bitmap, translation_format* format)
{
	BBitmapStream stream(bitmap);
	BMallocIO data;
	if (!Translate(&stream, format->type, &data))
		return;
	BMessage reply(B_MIME_DATA);
	reply.AddData(format->MIME, B_MIME_TYPE, data.Buffer(), ssize_t(data.BufferLength()), true, 1);
	request->SendReply(&reply, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

void PictraView::HandleSelectionDrop(BMessage* message)
{
	// The bitmap comes as a pointer, which means something only inside this program.
	if (message->IsSourceRemote())
		return;
	const BMessenger source = message->ReturnAddress();
	// The view's own selection dropped on itself: MouseDown moves it.
	if (source == BMessenger(this))
		return;
	BMessage reply;
	if (source.SendMessage(kMsgSelectionBitmap, &reply) != B_OK)
		return;
	void* pointer = nullptr;
	if (reply.FindPointer("be:_bitmap_ptr", &pointer) != B_OK)
		return; // not a view that hands out its selection
	auto* bitmap = static_cast<BBitmap*>(pointer);
	const BPoint grab = message->GetPoint("be:_source_point", BPoint());
	const BRect frame = message->GetRect("be:_frame", BRect(0, 0, -1, -1));
	const BPoint drop = message->DropPoint();
	// The drop point minus where the selection was held (source image pixels, taken as screen
	// units), into this image.
	BPoint where(drop.x - (grab.x - frame.left), drop.y - (grab.y - frame.top));
	where = ViewToImage(ConvertFromScreen(where));
	PasteBitmap(bitmap, where);
}

void PictraView::ReplySelectionBitmap(BMessage* request)
{
	// Only a view of this program can take a pointer to our memory.
	if (request->IsSourceRemote())
		return;
	BBitmap* copy = CopySelection(255, CopySize::kImage);
	BMessage reply;
	reply.AddPointer("be:_bitmap_ptr", copy);
	// Nobody took it over when the reply could not be delivered.
	if (request->SendReply(&reply, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT) != B_OK)
		delete copy;
}
