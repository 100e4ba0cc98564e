// A run observer that keeps everything a run reports, for the Ising tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ising/IsingMagnet.h"

namespace ising_test {

struct DrawnCircle {
    float x;
    float y;
    float radius;
};

class RecordingObserver : public ising::RunObserver {
  public:
    // Events in the order they happened: 'C' clear, 'A' ask, 'S' status, 'Y' yield, 'B' beep.
    std::string events;
    std::vector<std::vector<DrawnCircle>> pictures;  // one per clear
    std::vector<DrawnCircle> circlesBeforeBegin;
    bool begun = false;
    std::vector<std::string> statuses;
    std::vector<ising::StepOutcome> outcomes;
    std::uint64_t digest = 1469598103934665603ull;  // FNV-1a over the trajectory
    int yieldsAllowed = 1 << 30;
    bool allowBegin = true;

    void ClearPlot() override {
        events += 'C';
        pictures.emplace_back();
    }
    void DrawCircle(float x, float y, float radius) override {
        if (pictures.empty()) {
            pictures.emplace_back();
        }
        pictures.back().push_back({x, y, radius});
        if (!begun) {
            circlesBeforeBegin.push_back({x, y, radius});
        }
    }
    bool AskToBegin() override {
        events += 'A';
        begun = true;
        return allowBegin;
    }
    void ShowStatus(const std::string& text) override {
        events += 'S';
        statuses.push_back(text);
    }
    bool YieldEvents() override {
        events += 'Y';
        return --yieldsAllowed >= 0;
    }
    void Beep() override { events += 'B'; }
    void AfterStep(int, const ising::Lattice& lattice, const ising::StepOutcome& outcome) override {
        outcomes.push_back(outcome);
        for (std::uint64_t value :
             {std::uint64_t(outcome.x), std::uint64_t(outcome.y), std::uint64_t(outcome.accepted),
              std::uint64_t(lattice.upCount)}) {
            digest = (digest ^ value) * 1099511628211ull;
        }
    }
};

}  // namespace ising_test
