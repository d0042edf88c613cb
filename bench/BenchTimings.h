#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// A console reporter that also keeps each benchmark's real time per iteration, so that a program can print
// ratios between its runs once all are done. With repetitions it keeps the fastest run of each benchmark, the
// figure least disturbed by other work on a loaded machine.
class TimingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                auto [found, inserted] = m_Times.emplace(run.run_name.str(), run.GetAdjustedRealTime());
                if (!inserted && run.GetAdjustedRealTime() < found->second)
                    found->second = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // With aggregates only, the single runs never reach the reporter: the median stands in.
                m_Medians[run.run_name.str()] = run.GetAdjustedRealTime();
            }
    }

    // 0 when the benchmark did not run (filtered out).
    double TimeOf(const std::string& name) const
    {
        if (auto found = m_Times.find(name); found != m_Times.end())
            return found->second;
        auto median = m_Medians.find(name);
        return median == m_Medians.end() ? 0.0 : median->second;
    }

    // The median over the repetitions (the single time without repetitions); 0 when the benchmark did not run.
    double MedianOf(const std::string& name) const
    {
        if (auto median = m_Medians.find(name); median != m_Medians.end())
            return median->second;
        auto found = m_Times.find(name);
        return found == m_Times.end() ? 0.0 : found->second;
    }

    // numerator time / denominator time, or 0 when either did not run.
    double Ratio(const std::string& numerator, const std::string& denominator) const
    {
        const double top = TimeOf(numerator);
        const double bottom = TimeOf(denominator);
        return top > 0.0 && bottom > 0.0 ? top / bottom : 0.0;
    }

private:
    std::map<std::string, double> m_Times;
    std::map<std::string, double> m_Medians;
};

// Runs the benchmarks named on the command line with five repetitions unless it says otherwise (a later flag
// wins), so that ratios can use the fastest run. The repetitions of all benchmarks run in a shuffled order, so
// that a spell of other load on the machine falls on both sides of a ratio rather than on one. False for
// arguments the library does not know.
inline bool RunBenchmarksWithRepetitions(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    std::vector<char*> arguments(argv, argv + argc);
    char defaultRepetitions[] = "--benchmark_repetitions=5";
    char defaultInterleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, {defaultRepetitions, defaultInterleaving});
    argc = static_cast<int>(arguments.size());
    benchmark::Initialize(&argc, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(argc, arguments.data()))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}

// Ratios are only comparable at a known load: every program prints it under its figures.
inline void PrintLoadAverage()
{
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}
