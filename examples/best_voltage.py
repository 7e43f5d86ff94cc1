"""The deflection voltage that puts the most electrons on the collectors, found by
scipy.optimize.minimize_scalar (bounded) over valtrune runs.

    PYTHONPATH=build/python python3 examples/best_voltage.py [ELECTRONS]

Each run emits the same electrons (the emission is the same for every setup), so the share is
a step function of the voltage; with some hundreds of electrons its steps are small enough
for the bounded search. The voltage found is checked against a sweep around it.
"""
import sys

import numpy as np
from scipy.optimize import minimize_scalar

import valtrune as vt

electrons = int(sys.argv[1]) if len(sys.argv) > 1 else 300
base = vt.Setup(electrons=electrons)
MAX_STEPS = 20000  # flights that never land end early: their share is what matters


def share(voltage):
    """The share of the emitted electrons on collectors at this deflection voltage."""
    r = vt.run(base.copy(deflection_voltage_v=float(voltage)), max_steps=MAX_STEPS,
               electrons=False)
    on = r.lines["electrons"][r.lines["kind"] == "collector"].sum()
    return on / r.summary.emitted


found = minimize_scalar(lambda v: -share(v), bounds=(1, 20), method="bounded",
                        options={"xatol": 0.05})
voltage, best = found.x, -found.fun
print(f"{voltage:.2f} V puts {100 * best:.1f} % of {electrons} electrons on the collectors "
      f"({found.nfev} runs)")

# A sweep around it: no voltage near it does much better.
near = np.linspace(max(1, voltage - 2), min(20, voltage + 2), 9)
around = vt.sweep(base, deflection_voltage_v=near, max_steps=MAX_STEPS)
shares = around.cases["collectors_share"]
print("around it:", ", ".join(f"{v:.2f} V {100 * s:.1f} %" for v, s in
                              zip(around.cases["deflection_voltage_v"], shares)))
if np.nanmax(shares) > best + 0.05:
    sys.exit(f"the sweep found {100 * np.nanmax(shares):.1f} %, more than the search")
