// The table of handler bindings: one row per binding the program makes
// between an engine or framework callback and a member of its own classes
// (the binder, the factory's name, the member reached, the delegate kind and
// how the delegate is handed over). Each binder registers its rows where its
// class is defined, with a probe that builds the binding through its factory
// on a probe object, invokes it the way the receiver would and tells whether
// the member was reached. checkBindings runs every probe; tests use it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace NUX::GLUE {

enum class DELEGATE_KIND { INPUT_EVENT, PLAIN, ONE_ARGUMENT, TWO_ARGUMENTS };

enum class HAND_OVER {
    INPUT_EVENT,            // registered on a widget or tree item for an event type
    WINDOW_INPUT_EVENT,     // registerAbsoluteInputEventCallBack on a window
    FIELD_CHANGE,           // registerEventOnChangeValue of a field
    CONDITION_EVALUATION,   // evaluation delegate of a computed field
    CONDITION_NOTIFICATION, // first action of an engine condition
    THREAD_BODY,            // body of a thread
    ANIMATION_START,
    ANIMATION_STOP,
    CHART_CLICK,
    CHART_DOUBLE_CLICK,
    UNDO_RECORD,
    KEPT, // a delegate member of the binder or of another object
};

struct bindingEntry {
    std::string binder;  // the class (or free function) whose code binds
    std::string factory; // empty where the binding is written inline
    std::string member;  // the member reached, "" for an empty member
    DELEGATE_KIND kind = DELEGATE_KIND::INPUT_EVENT;
    HAND_OVER handOver = HAND_OVER::INPUT_EVENT;
    // Builds and invokes the binding on a probe object; true when the
    // expected member (the override, for a virtual one) ran.
    std::function<bool()> probe;
};

// The rows registered so far, in registration order.
std::vector<bindingEntry>& bindingTable();

// Adds a row; usable as a static initialiser (returns true).
bool registerBinding(bindingEntry entry);

// Runs every probe; appends "binder -> member" of each failing row to
// failures. True when all rows reach their members.
bool checkBindings(std::vector<std::string>& failures);

// Rows of one binder.
std::size_t countBindings(const std::string& binder);

} // namespace NUX::GLUE
