// File names of the segmentation meshes inside a case folder: the per-jaw
// prefixes, and the check that keeps names read from a case inside it.
#pragma once

#include "platform/os/osTypes.h"

class modelDataBase;

// "upperjaw_<base>" for jaw 0, "lowerjaw_<base>" for jaw 1, "<base>" for any
// other jaw value.
NUX::wstring jawFilePrefix(int jaw, const NUX::wstring& base);

// True when name is a plain relative path that stays inside the folder it is
// joined to: not empty, not absolute, no drive letter or "name:" stream, no
// ".." component (either separator counts).
bool isConfinedFileName(const NUX::wstring& name);

// Drops (empties) every file name of the list that is not confined, with one
// diagnostic line naming caller per dropped name; the entry stays, so the
// list keeps its indexing. Returns the number of names dropped.
int confineModelFileNames(modelDataBase& list, const char* caller);
