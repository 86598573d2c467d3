// The parts of every setup position carried into the jaw's time line: the
// attachments, the 16 brackets with their jigs and auxiliary jigs, and the 16
// bracket keys of each position, each as a copy of its mesh with its
// placement, axis and tooth; and the parallel rebuild of the bracket keys.
#pragma once

#include "engine_types/system/job.h"

namespace NUX::MESH::EDITING {
class editMeshNode;
}
class applicationInterface;
class bracketDescriptor;
class bracketModifierInterface;
class setupDescriptor;
class virtualSetupModifier;

// Appends one entry per position of the modifier to the time line's
// attachment lists, holding the position's attachments that have a mesh
// with faces, in list order.
void carryAttachments(applicationInterface* application, setupDescriptor& setup, virtualSetupModifier& modifier);
// Appends one entry per position to the time line's bracket, jig, auxiliary
// jig and bracket-key lists, each with 16 records (one per tooth, placed or
// not).
void carryBrackets(applicationInterface* application, setupDescriptor& setup, virtualSetupModifier& modifier);
// Refits the brackets of every position and computes every valid bracket's
// key on its tooth in that position, one job per key, in parallel. The key
// of a bracket on a tooth extracted in its position stays reset.
void rebuildBracketKeys(setupDescriptor& setup, virtualSetupModifier& modifier);

// One key of the parallel rebuild; the job writes only its own key.
class bracketKeyJob : public NUX::SYSTEM::job {
public:
    bracketKeyJob(bracketModifierInterface* modifier, const bracketDescriptor* bracket, bracketDescriptor* key,
                  const NUX::MESH::EDITING::editMeshNode* tooth)
        : modifier(modifier), bracket(bracket), key(key), tooth(tooth)
    {
    }
    // The key of the bracket on the tooth, with the bracket's axis.
    void run();

    bracketModifierInterface* modifier = nullptr;
    const bracketDescriptor* bracket = nullptr;
    bracketDescriptor* key = nullptr;
    const NUX::MESH::EDITING::editMeshNode* tooth = nullptr;
};
