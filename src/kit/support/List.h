// BList: an ordered list of untyped pointers; the list never owns what they point to.
#pragma once

#include <vector>

#include "SupportDefs.h"

class BList
{
public:
	explicit BList(int32 blockSize = 20) {}
	BList(const BList& other) = default;
	BList& operator=(const BList& other) = default;

	bool AddItem(void* item)
	{
		fItems.push_back(item);
		return true;
	}
	bool AddItem(void* item, int32 index);
	bool AddList(const BList* list);
	bool RemoveItem(void* item);
	void* RemoveItem(int32 index);
	void MakeEmpty() { fItems.clear(); }

	void* ItemAt(int32 index) const;
	void* FirstItem() const { return fItems.empty() ? nullptr : fItems.front(); }
	void* LastItem() const { return fItems.empty() ? nullptr : fItems.back(); }
	void** Items() { return fItems.data(); }
	int32 IndexOf(void* item) const;
	bool HasItem(void* item) const { return IndexOf(item) >= 0; }
	int32 CountItems() const { return int32(fItems.size()); }
	bool IsEmpty() const { return fItems.empty(); }

	// Stable sort with a comparison on pointers to the items, as qsort takes them.
	void SortItems(int (*compare)(const void*, const void*));
	void DoForEach(bool (*func)(void* item));

private:
	std::vector<void*> fItems;
};
