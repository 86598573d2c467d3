// Per-frame costs of the reactive core: setting an observed field with 1, 10
// and 100 change delegates, and evaluating a condition over four fields; and
// the lifetime of the fields of an object never linked: an empty mesh slot
// of a model list (a work-sheet reset builds and takes down some 1,500).
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/engineCondition.h"
#include "engine_types/system/fieldBase.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace NUX::SYSTEM;

namespace {

struct sink {
    void onChange() { ++calls; }
    long calls = 0;
};

void setObservedField(benchmark::State& state)
{
    sink s;
    fieldBase<int> field;
    std::vector<sharedPointer<delegate>> delegates;
    for (int i = 0; i < state.range(0); ++i) {
        delegates.emplace_back(new delegate(&s, stubOf<&sink::onChange>));
        field.registerEventOnChangeValue(delegates.back());
    }
    int value = 0;
    for (auto _ : state) {
        field = ++value;
        benchmark::DoNotOptimize(s.calls);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(setObservedField)->Arg(1)->Arg(10)->Arg(100);

void setThreadSafeObservedField(benchmark::State& state)
{
    sink s;
    fieldBase<unsigned int, dummyLinkerType, mtLinker> field;
    sharedPointer<delegate> d(new delegate(&s, stubOf<&sink::onChange>));
    field.registerEventOnChangeValue(d);
    unsigned value = 0;
    for (auto _ : state)
        field = ++value;
}
BENCHMARK(setThreadSafeObservedField);

void evaluateConditionOverFourFields(benchmark::State& state)
{
    fieldBase<unsigned int, dummyLinkerType, mtLinker> currentState(111);
    fieldBase<bool, dummyLinkerType, mtLinker> busy(false);
    fieldBase<unsigned int> undoSize(3);
    fieldBase<int> selection(2);
    engineCondition rule;
    rule.add(&currentState, engineCondition::EQUAL, std::vector<unsigned>{110, 111, 112});
    rule.add(&busy, engineCondition::EQUAL, false);
    rule.add(&undoSize, engineCondition::GREATER, 1u);
    rule.add(&selection, engineCondition::NOT_EQUAL, -1);
    for (auto _ : state)
        benchmark::DoNotOptimize(rule.evaluate());
}
BENCHMARK(evaluateConditionOverFourFields);

// The same rule armed on an enable field, re-evaluated through a change of
// one of its fields (what a state change costs per command).
void armedRuleOnChange(benchmark::State& state)
{
    fieldBase<unsigned int> currentState(111);
    fieldBase<bool> busy(false);
    fieldBase<unsigned int> undoSize(3);
    fieldBase<int> selection(2);
    fieldBase<bool> enabled;
    engineCondition* rule = enabled.getEngineCondition();
    rule->add(&currentState, engineCondition::EQUAL, std::vector<unsigned>{110, 111});
    rule->add(&busy, engineCondition::EQUAL, false);
    rule->add(&undoSize, engineCondition::GREATER, 1u);
    rule->add(&selection, engineCondition::NOT_EQUAL, -1);
    enabled.connectToEngineCondition();
    unsigned flip = 0;
    for (auto _ : state) {
        currentState = 110 + (++flip & 1);
        benchmark::DoNotOptimize(enabled.cV());
    }
}
BENCHMARK(armedRuleOnChange);

void unlinkedFieldLifetime(benchmark::State& state)
{
    for (auto _ : state) {
        fieldBase<int> field;
        benchmark::DoNotOptimize(&field);
    }
}
BENCHMARK(unlinkedFieldLifetime);

void emptyMeshSlotsLifetime(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<NUX::MESH::EDITING::editMeshNode> slots(16);
        benchmark::DoNotOptimize(slots.data());
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(emptyMeshSlotsLifetime);

} // namespace
