// Independent runs shared out among a few child processes, each run's verdict sent back as text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// Runs job(0) .. job(n - 1) in a few forked processes at once (each takes every k-th job, in
// order) and returns each job's text by its index. A job runs in a child: it reports through
// its text only, never through gtest, and a job whose child died returns "worker died". Where
// `last` is given, a process takes no more jobs after one whose text it holds for, and the jobs
// it leaves return "not run": a sweep of n = 1, 2, ... that ends where a run ends by itself.
std::vector<std::string> in_workers(std::size_t n,
                                    const std::function<std::string(std::size_t)>& job,
                                    const std::function<bool(const std::string&)>& last = {});

}  // namespace e2e
