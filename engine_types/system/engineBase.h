// Computed fields: an observable field that also keeps a table of named
// entries (the linked input fields it depends on) and an evaluation delegate
// that recomputes its value. The delegate (a delegate1 whose bound value is
// the computed field) runs when an entry notifies a change, and the handler
// stores the result with setValue, which reaches the slave fields (a widget's
// enable flag) like any change. Adding or erasing an entry, or setDirty(),
// marks the field dirty and evaluates it on the next pass of the main loop
// (at once while no GUI thread is set); cV() evaluates a dirty field first.
// An entry that is destroyed leaves the table.
//
// engineBase<T> is the plain kind, MT::engineBase<T> the thread-safe one.
#pragma once

#include "engine_types/system/fieldBase.h"
#include "engine_types/system/storage.h"

namespace NUX::SYSTEM {

template <typename T, template <typename> class L>
class engineField : public fieldBase<T, dummyLinkerType, L>, public CORE::storage<linkerBase<dummyLinkerType>*> {
public:
    using field = fieldBase<T, dummyLinkerType, L>;
    using link = linkerBase<dummyLinkerType>;
    using entries = CORE::storage<link*>;

    engineField();
    // Shares the evaluation delegate and the entry table (same pointers).
    engineField(const engineField& other);
    engineField& operator=(const engineField& other);
    ~engineField() override;

    const T& cV() const override;
    // Adds an entry under a generated name.
    virtual bool addEntry(link* const& entry);
    virtual void setDirty();

    bool addEntry(const std::string& name, link* const& entry) override;
    bool addEntry(const wstring& name, link* const& entry) override;
    bool erase(const std::string& name) override;
    bool erase(const wstring& name) override;
    void clear() override;

    // Runs the evaluation delegate now (nothing when it is empty).
    void evaluate();
    bool isDirty() const { return dirty_; }

    sharedPointer<delegate> evaluationDelegate;

private:
    class watcher : public linkObserver {
    public:
        explicit watcher(engineField* owner) : owner_(owner) {}
        void observedChanged(const void* node) override;
        void observedDestroyed(const void* node) override;

    private:
        engineField* owner_;
    };

    void observeAll();
    void unobserveAll();
    const void* evaluateKey() const { return &dirty_; }

    bool dirty_ = false;
    watcher watcher_{this};
};

template <typename T>
using engineBase = engineField<T, linkerBase>;

namespace MT {
template <typename T>
using engineBase = engineField<T, mtLinker>;
}

} // namespace NUX::SYSTEM

#define NUX_EXTERN_ENGINE(T)                                                                                          \
    extern template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::linkerBase>;                                      \
    extern template class NUX::SYSTEM::engineField<T, NUX::SYSTEM::mtLinker>;
NUX_ENGINE_VALUE_TYPES(NUX_EXTERN_ENGINE)
#undef NUX_EXTERN_ENGINE
