#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Rounds of every benchmark: five unless the environment's ORBEL_BENCH_ROUNDS says otherwise (bench-check runs one
// to prove each side works, not to time it). A program with rounds of its own passes its count as the default.
inline int BenchRounds(int normal = 5)
{
    if (const char* value = std::getenv("ORBEL_BENCH_ROUNDS")) {
        const int rounds = std::atoi(value);
        if (rounds > 0)
            return rounds;
    }
    return normal;
}

// Makes the compiler take the value as read and changed here, in memory: the way to keep a figure that a timed loop
// computes, and that a check reads afterwards, from being hoisted out of the loop or left in a stale copy (the
// library's DoNotOptimize, whose operand may sit in a register, left one for a float under g++ 12).
template <typename T> inline void KeepInMemory(T& value)
{
    asm volatile("" : "+m"(value) : : "memory");
}

// Whether one side of a comparison did its work, checked after its timed loop against what that work left behind
// (a checksum of what it wrote, a count of the calls made, a pixel read back, the bytes received). A run whose check
// fails is skipped with an error naming the check, so that a side the compiler emptied, or one whose set-up was
// skipped, fails the program instead of flattering a ratio.
inline bool CheckWork(benchmark::State& state, bool done, const std::string& what)
{
    if (!done && !state.error_occurred())
        state.SkipWithError(("did not do its work: " + what).c_str());
    return done;
}

// The same with the figure found and the one the work must give in the message.
template <typename Found, typename Expected>
inline bool CheckEqual(benchmark::State& state, const Found& found, const Expected& expected, const std::string& what)
{
    if (found == expected)
        return true;
    std::ostringstream message;
    message << what << " is " << found << ", not " << expected;
    return CheckWork(state, false, message.str());
}

// Under a program's figures: how many rounds its medians took, and the load they ran at.
inline void PrintRoundsAndLoad(size_t rounds)
{
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("medians of %zu interleaved rounds; load average %.2f %.2f %.2f\n", rounds, load[0], load[1], load[2]);
}

// A console reporter that also keeps each benchmark's real times per iteration, so that a program can print ratios
// of medians once all runs are done, and the runs that failed their checks, so that the program can fail.
class TimingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.error_occurred)
                m_Failures.push_back(run.benchmark_name() + ": " + run.error_message);
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                m_Times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
                for (const auto& [counter, value] : run.counters)
                    m_Counters[run.run_name.str() + "." + counter].push_back(value.value);
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                // With aggregates only, the single runs never reach the reporter: the median stands in.
                m_Medians[run.run_name.str()] = run.GetAdjustedRealTime();
    }

    // The median of the benchmark's rounds, the figure to quote on a loaded machine; 0 when it did not run (filtered
    // out, or failed its check).
    double TimeOf(const std::string& name) const
    {
        if (auto found = m_Times.find(name); found != m_Times.end())
            return Median(found->second);
        auto median = m_Medians.find(name);
        return median == m_Medians.end() ? 0.0 : median->second;
    }

    // The median over the rounds of one of the benchmark's counters; 0 when it did not run.
    double CounterOf(const std::string& name, const std::string& counter) const
    {
        auto found = m_Counters.find(name + "." + counter);
        return found == m_Counters.end() ? 0.0 : Median(found->second);
    }

    // The fastest of its rounds, the figure least disturbed by other work; 0 when it did not run.
    double FastestOf(const std::string& name) const
    {
        auto found = m_Times.find(name);
        return found == m_Times.end() ? TimeOf(name) : *std::min_element(found->second.begin(), found->second.end());
    }

    // numerator median / denominator median, or 0 when either did not run.
    double Ratio(const std::string& numerator, const std::string& denominator) const
    {
        const double top = TimeOf(numerator);
        const double bottom = TimeOf(denominator);
        return top > 0.0 && bottom > 0.0 ? top / bottom : 0.0;
    }

    // The benchmarks that ran, by name.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& [name, times] : m_Times)
            names.push_back(name);
        for (const auto& [name, median] : m_Medians)
            if (!m_Times.count(name))
                names.push_back(name);
        return names;
    }

    const std::vector<std::string>& Failures() const { return m_Failures; }

    // Under the program's figures: how many rounds its medians took and the load they ran at, and the runs that
    // failed their checks. The program's exit code: 1 when any run failed.
    int Finish() const
    {
        size_t rounds = 0;
        for (const auto& [name, times] : m_Times)
            rounds = rounds == 0 ? times.size() : std::min(rounds, times.size());
        PrintRoundsAndLoad(rounds);
        if (m_Failures.empty())
            return 0;
        std::fflush(stdout);
        std::fprintf(stderr, "%zu runs failed their checks:\n", m_Failures.size());
        for (const std::string& failure : m_Failures)
            std::fprintf(stderr, "  %s\n", failure.c_str());
        return 1;
    }

private:
    static double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.empty() ? 0.0 : values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    }

    std::map<std::string, std::vector<double>> m_Times;
    std::map<std::string, std::vector<double>> m_Counters;
    std::map<std::string, double> m_Medians;
    std::vector<std::string> m_Failures;
};

// Runs the benchmarks named on the command line in BenchRounds() repetitions unless it says otherwise (a later flag
// wins), so that ratios can use medians. The repetitions of all benchmarks run in a shuffled order, so that a spell
// of other load on the machine falls on both sides of a ratio rather than on one. False for arguments the library
// does not know.
inline bool RunBenchmarksWithRepetitions(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    std::vector<char*> arguments(argv, argv + argc);
    std::string defaultRepetitions = "--benchmark_repetitions=" + std::to_string(BenchRounds());
    char defaultInterleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, {defaultRepetitions.data(), defaultInterleaving});
    argc = static_cast<int>(arguments.size());
    benchmark::Initialize(&argc, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(argc, arguments.data()))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}

// A benchmark program's main after its own set-up: the benchmarks in interleaved rounds, the program's figures
// (report, given the reporter's medians), then the rounds and the load average. Exit code 1 when an argument is
// unknown or any run failed its check.
inline int RunBenchProgram(int argc, char** argv, const std::function<void(const TimingReporter&)>& report = {})
{
    TimingReporter reporter;
    if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
        return 1;
    if (report)
        report(reporter);
    const int result = reporter.Finish();
    benchmark::Shutdown();
    return result;
}
