// Engine conditions: a conjunction of typed comparisons, each between one
// observed field and constant values. A field's own condition, once armed by
// connectToEngineCondition(), is evaluated at once and whenever one of the
// compared fields notifies a change (on the GUI thread, as part of that
// field's notification). Each evaluation drives the owning field; when the
// condition starts to hold the first action runs, when it stops holding the
// second action runs. A compared field that is destroyed makes its
// comparison fail.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/sharedPointer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace NUX::SYSTEM {

class engineCondition {
public:
    enum condition_type : std::int32_t {
        EQUAL = 0,     // equals the value, or one of the list
        NOT_EQUAL = 1, // differs from the value (from every value of a list)
        NOT_IN = 2,    // equals none of the list
        LESS = 3,      // below the (first) value
        GREATER = 4,   // above the (first) value
    };

    class condition_base {
    public:
        condition_base() = default;
        condition_base(const condition_base&) = delete;
        condition_base& operator=(const condition_base&) = delete;
        virtual ~condition_base() = default;
        virtual bool evaluate() = 0;
        // The observed node `node` is gone: the comparison drops its field.
        virtual void forgetField(const void* node) = 0;
        virtual const void* observedNode() const = 0;

        condition_type type = EQUAL;
    };

    // One operand: a field, owned or not.
    template <typename F>
    class valueConditionBase {
    public:
        valueConditionBase() = default;
        valueConditionBase(const valueConditionBase&) = delete;
        valueConditionBase& operator=(const valueConditionBase&) = delete;
        virtual ~valueConditionBase()
        {
            if (owned && field != nullptr)
                delete field;
        }

        F* field = nullptr;
        bool owned = false;
    };

    // The observed field (not owned) compared with owned constant operands.
    template <typename F>
    class condition : public condition_base, public valueConditionBase<F> {
    public:
        condition() = default;
        ~condition() override
        {
            for (valueConditionBase<F>* operand : values)
                delete operand;
            values.clear();
        }
        bool evaluate() override;
        void forgetField(const void* node) override
        {
            if (observedNode() == node)
                this->field = nullptr;
        }
        const void* observedNode() const override
        {
            return this->field == nullptr ? nullptr : static_cast<const void*>(static_cast<const linkerBase<dummyLinkerType>*>(this->field));
        }

        std::vector<valueConditionBase<F>*> values;
    };

    engineCondition();
    engineCondition(const engineCondition&) = delete;
    engineCondition& operator=(const engineCondition&) = delete;
    virtual ~engineCondition();

    // Adds a comparison of `field` with `value` (or `values`). A null field
    // adds nothing.
    template <typename F>
    void add(F* field, condition_type type, const typename F::valueType& value)
    {
        add(field, type, std::vector<typename F::valueType>{value});
    }
    template <typename F>
    void add(F* field, condition_type type, const std::vector<typename F::valueType>& values);

    // True when every comparison holds (also when there is none).
    bool evaluate();
    // Result of the last evaluation (false before the first).
    bool holds() const { return state_ == 1; }
    bool isArmed() const { return static_cast<bool>(drive_); }
    const std::vector<condition_base*>& getConditions() const { return conditions; }

    // Arms the condition on behalf of its field; `drive` receives every result.
    void arm(std::function<void(bool)> drive);

    sharedPointer<delegate> firstAction;
    sharedPointer<delegate> secondAction;

private:
    class watcher : public linkObserver {
    public:
        explicit watcher(engineCondition* owner) : owner_(owner) {}
        void observedChanged(const void* node) override;
        void observedDestroyed(const void* node) override;

    private:
        engineCondition* owner_;
    };

    void observe(linkerBase<dummyLinkerType>* node);
    void reevaluate();

    std::vector<condition_base*> conditions;
    std::int64_t state_ = -1; // -1 not evaluated, 0 fails, 1 holds
    watcher watcher_;
    std::vector<linkerBase<dummyLinkerType>*> observed_;
    std::function<void(bool)> drive_;
    bool evaluating_ = false;
    bool again_ = false;
};

template <typename F>
bool engineCondition::condition<F>::evaluate()
{
    if (this->field == nullptr)
        return false;
    const typename F::valueType current = static_cast<typename F::valueType>(*this->field);
    auto equalsAny = [&] {
        for (valueConditionBase<F>* operand : values)
            if (operand != nullptr && operand->field != nullptr &&
                static_cast<typename F::valueType>(*operand->field) == current)
                return true;
        return false;
    };
    auto first = [&](auto compare) {
        if (values.empty() || values.front() == nullptr || values.front()->field == nullptr)
            return false;
        return compare(current, static_cast<typename F::valueType>(*values.front()->field));
    };
    switch (type) {
    case EQUAL:
        return equalsAny();
    case NOT_EQUAL:
    case NOT_IN:
        return !equalsAny();
    case LESS:
        return first([](const auto& a, const auto& b) { return a < b; });
    case GREATER:
        return first([](const auto& a, const auto& b) { return a > b; });
    }
    return false;
}

template <typename F>
void engineCondition::add(F* field, condition_type type, const std::vector<typename F::valueType>& values)
{
    if (field == nullptr)
        return;
    auto* comparison = new condition<F>();
    comparison->type = type;
    comparison->field = field;
    comparison->values.reserve(values.size());
    for (const auto& value : values) {
        auto* operand = new valueConditionBase<F>();
        operand->field = new F(value);
        operand->owned = true;
        comparison->values.push_back(operand);
    }
    conditions.push_back(comparison);
    observe(field);
    if (isArmed())
        reevaluate();
}

} // namespace NUX::SYSTEM

// Comparisons compiled once, in fields.cpp, for the value types rules compare.
#define NUX_CONDITION_VALUE_TYPES(X)                                                                                  \
    X(unsigned char) X(char) X(bool) X(short) X(unsigned short) X(int) X(unsigned int) X(float) X(double)
#define NUX_EXTERN_CONDITION(T)                                                                                       \
    extern template class NUX::SYSTEM::engineCondition::valueConditionBase<                                         \
        NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>>;                           \
    extern template class NUX::SYSTEM::engineCondition::valueConditionBase<                                         \
        NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>>;                             \
    extern template class NUX::SYSTEM::engineCondition::condition<                                                  \
        NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::linkerBase>>;                           \
    extern template class NUX::SYSTEM::engineCondition::condition<                                                  \
        NUX::SYSTEM::fieldBase<T, NUX::SYSTEM::dummyLinkerType, NUX::SYSTEM::mtLinker>>;
NUX_CONDITION_VALUE_TYPES(NUX_EXTERN_CONDITION)
#undef NUX_EXTERN_CONDITION
