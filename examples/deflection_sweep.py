"""A sweep of the deflection voltage: where the electrons land, plotted with matplotlib.

    PYTHONPATH=build/python python3 examples/deflection_sweep.py [PICTURE.png] [ELECTRONS]

Writes the chart of the shares on collectors, on deflectors and within the ring (default
deflection_sweep.png).
"""
import sys

import matplotlib.pyplot as plt
import numpy as np

import valtrune as vt

picture = sys.argv[1] if len(sys.argv) > 1 else "deflection_sweep.png"
electrons = int(sys.argv[2]) if len(sys.argv) > 2 else 100

setup = vt.Setup(electrons=electrons)
# A flight that never lands is given up after 20,000 steps (the longest landing flight at
# these settings takes a few hundred).
w = vt.sweep(setup, deflection_voltage_v=np.linspace(1, 20, 39), max_steps=20000)
c = w.cases

fig, ax = plt.subplots(figsize=(7, 4))
ax.plot(c["deflection_voltage_v"], 100 * c["collectors_share"], label="on collectors")
ax.plot(c["deflection_voltage_v"], 100 * c["deflectors_share"], label="on deflectors")
ax.plot(c["deflection_voltage_v"], 100 * c["in_ring_share"], label="within the ring")
ax.set_xlabel("deflection voltage [V]")
ax.set_ylabel("share of the emitted electrons [%]")
ax.set_title(f"{electrons} electrons a case, acceleration voltage "
             f"{setup.acceleration_voltage_v:g} V")
ax.set_ylim(0, 100)
ax.grid(True, alpha=0.3)
ax.legend()
fig.tight_layout()
fig.savefig(picture, dpi=100)
best = np.nanargmax(c["collectors_share"])
print(f"most on collectors: {100 * c['collectors_share'][best]:.1f} % at "
      f"{c['deflection_voltage_v'][best]:g} V; chart written to {picture}")
