/*
 * Keeps a window's scene nodes under unique names and drives the graph from one of them. The add
 * paths, macro-generated ones and the trackball's included, end in store, which takes ownership or
 * refuses; the typed lookups end in find, which checks the kind. Narrow names are converted and
 * passed to the wide versions, so the rules live in one place. Update and render act only once
 * setRoot has picked a stored node and a context is set.
 */
#include "engine_types/rendering/sgController.h"

#include "engine_types/text/textConversion.h"
#include "engine_types/scene/renderingContext.h"
#include "platform/os/osText.h"

#include <cstdio>

namespace NUX::SG {

// Both pointers are borrowed and not deleted here. The context may be null and be set later; until
// then update and render do nothing.
sgController::sgController(SYSTEM::winBase* window, RENDERING::renderingContext* context)
    : window_(window), context_(context)
{
}

sgController::~sgController() = default;

template <typename K>
K* sgController::store(K* created, const wstring& name)
{
    if (created == nullptr)
        return nullptr;
    if (name.empty() || nodes_.isValid(name)) {
        std::printf("sgController::add: name \"%s\" is empty or taken\n", OS::toUtf8(name).c_str());
        // The caller has already handed the node over, so a refusal frees it here. The pointer
        // passed in must not be used after a null result.
        delete created;
        return nullptr;
    }
    created->text = name;
    nodes_.addEntry(name, SYSTEM::sharedPointer<node>(created));
    return created;
}

template <typename K>
K* sgController::find(const wstring& name) const
{
    // A dynamic_cast of null is null, so a missing name and a node of another kind look the same
    // to the caller.
    return dynamic_cast<K*>(nodes_.getEntry(name).get());
}

#define NUX_SG_DEFINE(stem, kind)                                                                                    \
    kind* sgController::add##stem(const wstring& name) { return store(new kind(), name); }                           \
    kind* sgController::add##stem(const std::string& name) { return add##stem(IO::toUtf16(name)); }                  \
    kind* sgController::get##stem(const wstring& name) { return find<kind>(name); }                                  \
    const kind* sgController::get##stem(const wstring& name) const { return find<kind>(name); }                      \
    kind* sgController::get##stem(const std::string& name) { return get##stem(IO::toUtf16(name)); }                  \
    const kind* sgController::get##stem(const std::string& name) const { return get##stem(IO::toUtf16(name)); }
NUX_SG_NODE_KINDS(NUX_SG_DEFINE)
#undef NUX_SG_DEFINE

CAM::trackballNode* sgController::addTrackballNode(const wstring& name)
{
    // The name is tested before construction because the trackball's constructor already runs an
    // update with the context. Passing null makes store return null at once.
    if (name.empty() || nodes_.isValid(name))
        return store<CAM::trackballNode>(nullptr, name);
    return store(new CAM::trackballNode(window_, nullptr, context_), name);
}
CAM::trackballNode* sgController::addTrackballNode(const std::string& name)
{
    return addTrackballNode(IO::toUtf16(name));
}
CAM::trackballNode* sgController::getTrackballNode(const wstring& name) { return find<CAM::trackballNode>(name); }
const CAM::trackballNode* sgController::getTrackballNode(const wstring& name) const
{
    return find<CAM::trackballNode>(name);
}
CAM::trackballNode* sgController::getTrackballNode(const std::string& name)
{
    return getTrackballNode(IO::toUtf16(name));
}
const CAM::trackballNode* sgController::getTrackballNode(const std::string& name) const
{
    return getTrackballNode(IO::toUtf16(name));
}

node* sgController::addNode(node* created, const wstring& name) { return store(created, name); }
node* sgController::addNode(node* created, const std::string& name) { return addNode(created, IO::toUtf16(name)); }
node* sgController::getNode(const wstring& name) { return find<node>(name); }
const node* sgController::getNode(const wstring& name) const { return find<node>(name); }
node* sgController::getNode(const std::string& name) { return getNode(IO::toUtf16(name)); }
const node* sgController::getNode(const std::string& name) const { return getNode(IO::toUtf16(name)); }

bool sgController::setRoot(const wstring& name)
{
    // Any kind of node can be the root, and a failed lookup leaves the earlier root in place.
    node* n = find<node>(name);
    if (n == nullptr)
        return false;
    root_ = n;
    return true;
}
bool sgController::setRoot(const std::string& name) { return setRoot(IO::toUtf16(name)); }
bool sgController::isValid(const wstring& name) const { return nodes_.isValid(name); }
bool sgController::isValid(const std::string& name) const { return isValid(IO::toUtf16(name)); }

bool sgController::erase(const wstring& name)
{
    node* n = find<node>(name);
    if (n == nullptr)
        return false;
    // root_ is a plain pointer that does not keep its node alive, so it is cleared before the
    // entry goes; otherwise the next update could follow a dangling pointer.
    if (n == root_)
        root_ = nullptr;
    return nodes_.erase(name);
}
bool sgController::erase(const std::string& name) { return erase(IO::toUtf16(name)); }

void sgController::update(SYSTEM::updateContext* updateContext)
{
    if (root_ != nullptr && context_ != nullptr)
        root_->update(context_, updateContext);
}

void sgController::render()
{
    if (root_ != nullptr && context_ != nullptr)
        root_->render(context_);
}

} // namespace NUX::SG
