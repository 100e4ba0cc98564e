// Cluster updates of the zero-field Ising magnet, on the experiment's
// bordered lattice: Wolff's single-cluster flip and Swendsen-Wang's
// all-cluster update, both drawing from the independent generator.
#pragma once

#include <cstdint>
#include <vector>

#include "montecarlo/Xoshiro256.h"

namespace ising {

// What one cluster update did to the lattice.
struct ClusterOutcome {
    std::int64_t SpinsTurned = 0;
    std::int64_t EnergyChange = 0;  // of E = -sum of s_i s_j over bonds
    std::int64_t UpChange = 0;      // of the count of up spins
    std::int64_t Clusters = 0;      // clusters built (Wolff: 1)
};

// Moves for an L x L lattice stored as the experiment stores it: (L + 2)^2
// cells row by row, sites at 1..L in both indices, a ghost border around
// them. The moves read and write the sites only; RefreshBorder makes the
// border copy them again.
// The flips of sweep `sweep` (from 0) at `perSweep` flips a sweep: whole
// numbers that add up to the fraction's multiples. Fixed in advance, rather
// than stopping once L x L spins have turned, they keep each recorded state
// an equilibrium sample: a stop that depends on the clusters seen would
// favour states that just turned a large one.
std::int64_t WolffFlipsInSweep(double perSweep, std::int64_t sweep);

class ClusterMoves {
  public:
    explicit ClusterMoves(int edge);

    // Bonds between equal neighbours join a cluster with probability 1 - exp(-2/T).
    void SetTemperature(double temperature);

    // Grows one cluster from a site drawn at random and turns it over.
    ClusterOutcome Wolff(std::int8_t* spins, montecarlo::Xoshiro256StarStar& random);
    // Builds every cluster and turns each over with probability 1/2. The
    // energy change is that of the sites, which a border refresh leaves as is.
    ClusterOutcome SwendsenWang(std::int8_t* spins, montecarlo::Xoshiro256StarStar& random);

    // The ghost border copied from the sites once more.
    void RefreshBorder(std::int8_t* spins) const;

    // Wolff flips that turn over L x L spins on average at this temperature:
    // L x L over the mean cluster size that a short pilot measures, after a
    // settling part, on a lattice of its own with a generator of its own (so
    // the run's own draws are untouched). The pilot starts with every spin
    // up, from where the clusters settle within a few flips at any
    // temperature; from a random start they grow for many sweeps below Tc
    // and at it. A whole number of flips would miss by up to half a flip,
    // which near Tc, where a cluster holds half of a small lattice, is a
    // quarter of a sweep: the runs use WolffFlipsInSweep.
    double WolffFlipsPerSweep(std::uint64_t pilotSeed);

  private:
    std::int32_t Find(std::int32_t site);
    // The site a cell stands for: itself, or for a border cell the site it copies.
    std::int32_t Site(std::int32_t cell) const { return site_[static_cast<std::size_t>(cell)]; }

    int edge_;
    std::int32_t stride_;
    std::int64_t sites_;
    double join_ = 0.0;
    std::vector<std::int32_t> site_;
    std::vector<std::int32_t> stack_;
    std::vector<std::int32_t> parent_;  // Swendsen-Wang's clusters, as a union-find forest
    std::vector<std::int8_t> turn_;     // per cluster root: 0 undecided, 1 keep, 2 turn
};

}  // namespace ising
