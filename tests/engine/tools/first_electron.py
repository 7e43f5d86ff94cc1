#!/usr/bin/env python3
"""Independent calculation of the first electron of a default run, with mpmath.

Extended arithmetic is modelled as 64-bit binary rounding (mp.prec = 64) and every store into
a vector component as a rounding to a Python float (IEEE double). The printed values are the
expected figures in tests/engine/run_test.cpp.
"""
from mpmath import mp, mpf, sqrt, log, atan, sin, cos, pi as mpi, floor

mp.prec = 64
PI = +mpi                      # extended pi
C2M = mpf(180000000000)

rE, rA = mpf(25) / 1000, mpf(50) / 1000
cS, cE = mpf(27) / 1000, mpf(48) / 1000
N = 10
U = Ud = mpf(5)
mp.prec = 64
dt = mpf("0.08") / mpf(10) ** 9
sens = mpf("0.01")
energy = mpf("0.5")
speed = sqrt(energy * 2 * C2M)

def d(x):
    return float(x)

def vec_angle(x, y):
    x, y = mpf(x), mpf(y)
    if y > 0:
        if x == 0: return d(PI / 2)
        a = atan(y / x)
        return d(a + PI) if x < 0 else d(a)
    if x == 0: return d(3 * (PI / 2))
    a = atan(y / x)
    return d(a + 2 * PI) if x > 0 else d(a + PI)

def vec_length(x, y):
    x, y = mpf(x), mpf(y)
    return d(sqrt(y * y + x * x))

def polar(length, angle):
    return d(cos(angle) * length), d(sin(angle) * length)

def radial(r):
    return U / (r * log(rA / rE))

def deflection(r):
    if cS < cE and cS < r < cE:
        return Ud / ((PI * r) / N)
    return mpf(0)

def field(px, py):
    th = vec_angle(px, py)
    r = vec_length(px, py)
    q = mpf(th) / (PI / N)
    k = int(floor(q)) if q >= 0 else -int(floor(-q))
    direction = mpf(th) + PI / 2 if k % 2 else mpf(th) - PI / 2
    dx, dy = polar(deflection(mpf(r)), direction)
    rx, ry = polar(radial(mpf(r)), mpf(th))
    return d(mpf(dx) + rx), d(mpf(dy) + ry)

def near_plate(angle):
    step = PI / N
    return any(sens > abs(mpf(angle) - step * b) for b in range(2 * N))

seed = 0
def draw(n):
    global seed
    seed = (seed * 134775813 + 1) % 2**32
    return (seed * n) >> 32

k = draw(1000)
theta0 = mpf(k) / 1000 * 2 * PI
px, py = polar(rE, theta0)
m = draw(500)
beta = mpf(m - 250) / 500 * (PI / 2) + theta0
vx, vy = polar(speed * 1, beta)
print("draws", k, m)
print("start pos", repr(px), repr(py), "vel", repr(vx), repr(vy))

steps = 0
while True:
    fx, fy = field(px, py)
    dvy = d(C2M * fy * dt)
    dvx = d(C2M * fx * dt)
    vy = d(mpf(vy) + dvy)
    vx = d(mpf(vx) + dvx)
    py = d(dt * vy + py)
    px = d(dt * vx + px)
    steps += 1
    if steps in (1, 2, 3, 100):
        print("step", steps, "pos", repr(px), repr(py), "vel", repr(vx), repr(vy))
    if near_plate(vec_angle(px, py)):
        break
print("plate after", steps, "steps: pos", repr(px), repr(py), "vel", repr(vx), repr(vy),
      "speed", repr(vec_length(vx, vy)))
