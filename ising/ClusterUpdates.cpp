// Wolff's and Swendsen-Wang's cluster updates on the bordered lattice.
#include "ising/ClusterUpdates.h"

#include <algorithm>
#include <cmath>

namespace ising {

ClusterMoves::ClusterMoves(int edge)
    : edge_(edge),
      stride_(edge + 2),
      sites_(static_cast<std::int64_t>(edge) * edge),
      site_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(stride_)) {
    const auto wrap = [edge](int i) { return i == 0 ? edge : i == edge + 1 ? 1 : i; };
    for (int y = 0; y < stride_; ++y)
        for (int x = 0; x < stride_; ++x)
            site_[static_cast<std::size_t>(y * stride_ + x)] = wrap(y) * stride_ + wrap(x);
}

void ClusterMoves::SetTemperature(double temperature) {
    join_ = 1.0 - std::exp(-2.0 / temperature);
}

ClusterOutcome ClusterMoves::Wolff(std::int8_t* s, montecarlo::Xoshiro256StarStar& random) {
    // The product can round up to the count itself, hence the clamp.
    const std::int64_t pick = std::min(
        static_cast<std::int64_t>(random.NextDouble() * static_cast<double>(sites_)), sites_ - 1);
    const auto first = static_cast<std::int32_t>((pick / edge_ + 1) * stride_ + pick % edge_ + 1);
    const std::int8_t old = s[first];
    ClusterOutcome outcome;
    outcome.Clusters = 1;
    // Each site's energy change is taken against its neighbours as they are
    // when it turns, so the changes add up to the cluster's whatever the order.
    const auto turn = [&](std::int32_t cell) {
        const int sum = s[Site(cell - 1)] + s[Site(cell + 1)] + s[Site(cell - stride_)] +
                        s[Site(cell + stride_)];
        outcome.EnergyChange += 2 * old * sum;
        s[cell] = static_cast<std::int8_t>(-old);
        ++outcome.SpinsTurned;
        outcome.UpChange -= old;
        stack_.push_back(cell);
    };
    stack_.clear();
    turn(first);
    while (!stack_.empty()) {
        const std::int32_t cell = stack_.back();
        stack_.pop_back();
        // On an edge of 2 two of these are the same site, as the energy
        // counts that bond twice: each is a bond of its own, tried once.
        for (const std::int32_t next :
             {Site(cell - 1), Site(cell + 1), Site(cell - stride_), Site(cell + stride_)})
            if (s[next] == old && random.NextDouble() < join_) turn(next);
    }
    return outcome;
}

std::int32_t ClusterMoves::Find(std::int32_t site) {
    while (parent_[static_cast<std::size_t>(site)] != site) {
        // Path halving: every other step points past its parent.
        const std::int32_t grand =
            parent_[static_cast<std::size_t>(parent_[static_cast<std::size_t>(site)])];
        parent_[static_cast<std::size_t>(site)] = grand;
        site = grand;
    }
    return site;
}

ClusterOutcome ClusterMoves::SwendsenWang(std::int8_t* s, montecarlo::Xoshiro256StarStar& random) {
    if (parent_.empty()) {
        parent_.resize(site_.size());
        turn_.resize(site_.size());
    }
    ClusterOutcome outcome;
    std::int64_t before = 0;
    for (std::int32_t y = 1; y <= edge_; ++y)
        for (std::int32_t cell = y * stride_ + 1; cell <= y * stride_ + edge_; ++cell) {
            parent_[static_cast<std::size_t>(cell)] = cell;
            turn_[static_cast<std::size_t>(cell)] = 0;
        }
    // Each bond once: to the right and downwards of every site.
    for (std::int32_t y = 1; y <= edge_; ++y)
        for (std::int32_t cell = y * stride_ + 1; cell <= y * stride_ + edge_; ++cell)
            for (const std::int32_t next : {Site(cell + 1), Site(cell + stride_)}) {
                before -= s[cell] * s[next];
                if (s[cell] == s[next] && random.NextDouble() < join_) {
                    const std::int32_t a = Find(cell), b = Find(next);
                    if (a != b) parent_[static_cast<std::size_t>(a)] = b;
                }
            }
    // A cluster's coin is drawn where the scan first meets it.
    for (std::int32_t y = 1; y <= edge_; ++y)
        for (std::int32_t cell = y * stride_ + 1; cell <= y * stride_ + edge_; ++cell) {
            std::int8_t& turn = turn_[static_cast<std::size_t>(Find(cell))];
            if (turn == 0) {
                turn = random.NextDouble() < 0.5 ? 2 : 1;
                ++outcome.Clusters;
            }
            if (turn == 2) {
                outcome.UpChange -= s[cell];
                s[cell] = static_cast<std::int8_t>(-s[cell]);
                ++outcome.SpinsTurned;
            }
        }
    std::int64_t after = 0;
    for (std::int32_t y = 1; y <= edge_; ++y)
        for (std::int32_t cell = y * stride_ + 1; cell <= y * stride_ + edge_; ++cell)
            after -= s[cell] * (s[Site(cell + 1)] + s[Site(cell + stride_)]);
    outcome.EnergyChange = after - before;
    return outcome;
}

void ClusterMoves::RefreshBorder(std::int8_t* s) const {
    for (std::int32_t i = 1; i <= edge_; ++i) {
        s[i * stride_] = s[i * stride_ + edge_];
        s[i * stride_ + edge_ + 1] = s[i * stride_ + 1];
        s[i] = s[edge_ * stride_ + i];
        s[(edge_ + 1) * stride_ + i] = s[stride_ + i];
    }
}

double ClusterMoves::WolffFlipsPerSweep(std::uint64_t pilotSeed) {
    std::vector<std::int8_t> spins(site_.size(), 1);
    // Twenty sweeps' worth of turned spins and 20 flips to settle from the
    // ordered start; then at least ten sweeps' worth and 50 clusters to
    // measure. Near Tc the sizes scatter about as widely as their mean and
    // follow one another for a few flips: 100 pilots at Tc gave mean clusters
    // of 0.541 (L = 16) and 0.394 (L = 64) of the lattice with a scatter of
    // 0.07 against 0.546 and 0.386 in long chains, and 20 at L = 256 gave
    // 0.293 (scatter 0.04) against 0.269.
    montecarlo::Xoshiro256StarStar random(pilotSeed);
    std::int64_t turned = 0;
    std::int64_t flips = 0;
    for (; turned < 20 * sites_ || flips < 20; ++flips)
        turned += Wolff(spins.data(), random).SpinsTurned;
    flips = 0;
    turned = 0;
    while (turned < 10 * sites_ || flips < 50) {
        turned += Wolff(spins.data(), random).SpinsTurned;
        ++flips;
    }
    return static_cast<double>(sites_) * static_cast<double>(flips) / static_cast<double>(turned);
}

std::int64_t WolffFlipsInSweep(double perSweep, std::int64_t sweep) {
    const auto upTo = [perSweep](std::int64_t sweeps) {
        return static_cast<std::int64_t>(std::floor(perSweep * static_cast<double>(sweeps)));
    };
    return upTo(sweep + 1) - upTo(sweep);
}

}  // namespace ising
