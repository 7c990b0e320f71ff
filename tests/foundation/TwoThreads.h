#pragma once

#include <algorithm>
#include <functional>
#include <thread>

// Calls `read` `rounds` times from each of two threads at once and returns the largest
// value either of them saw.
inline double largestFromTwoThreads(int rounds, const std::function<double()> &read)
{
    auto run = [&read, rounds](double *largest) {
        for (int i = 0; i < rounds; ++i)
            *largest = std::max(*largest, read());
    };
    double largestA = 0;
    double largestB = 0;
    std::thread a(run, &largestA);
    std::thread b(run, &largestB);
    a.join();
    b.join();
    return std::max(largestA, largestB);
}
