// The pair potential's constants, made as the run's inputs have always made them.
#include "gas/PairPotential.h"

namespace gas {

PairPotential PairPotential::LennardJones(double epsilonK, double sigmaAngstrom) {
    PairPotential potential;
    potential.FourEpsilon = 4 * epsilonK;
    potential.Sigma6 = std::pow(sigmaAngstrom, 6);
    potential.Sigma12 = std::pow(potential.Sigma6, 2);
    return potential;
}

}  // namespace gas
