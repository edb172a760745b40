// The pieces of one study, run side by side and numbered for RunTasks: each
// block's study in file order, then the exact block's group delay when it is
// wanted, then the
// workers of the STAT block's yield run. Each piece writes only its own
// result, so the report does not depend on which thread ran it; and as
// RunTasks rethrows the lowest-numbered failure, a failure is reported as a
// study of one piece after another would meet it: the blocks' in their
// order, then the group delay's (the check's comes after the run).
#pragma once

namespace morvane::sim {

enum class StudyTask { kBlock, kGroupDelay, kYieldWork };

struct TaskPlan {
  int blocks = 0;
  int yield_workers = 0;
  bool group_delay = true;

  int count() const { return blocks + (group_delay ? 1 : 0) + yield_workers; }
  StudyTask TaskOf(int task) const {
    if (task < blocks) return StudyTask::kBlock;
    return group_delay && task == blocks ? StudyTask::kGroupDelay : StudyTask::kYieldWork;
  }
};

}  // namespace morvane::sim
