// The virtual-setup project file (".vsProj"): the two working virtual setups
// of the teeth-position window in one XML document with the four record
// identifiers of the case. Root "VIRTUAL_SETUP_PROJECT" (attributes "SID",
// "DID", "PID", "CID"), children "UPPER" and "LOWER", each holding one
// "VirtualSetup" element. No mesh data: the layers' models are rebuilt from
// the case's segmentation when the file is read.
#pragma once

#include "platform/os/osTypes.h"

class virtualSetupDescriptor;

struct vsProjectIds {
    NUX::wstring sid, did, pid, cid;
};

enum class vsProjectRead { ok, unreadable, otherCase };

// Writes the document through a temporary file renamed over path; false when
// it could not be written (an existing file stays whole).
bool writeVsProject(const NUX::wstring& path, const vsProjectIds& ids, const virtualSetupDescriptor& upper,
                    const virtualSetupDescriptor& lower);
// Reads the file into upper and lower only when it is a project of this
// case: unreadable when it is not well-formed or lacks the root, "UPPER" or
// "LOWER"; otherCase when its patient or case identifier differs from the
// case's. upper and lower are unchanged unless the result is ok.
vsProjectRead readVsProject(const NUX::wstring& path, const vsProjectIds& caseIds, virtualSetupDescriptor& upper,
                            virtualSetupDescriptor& lower);
