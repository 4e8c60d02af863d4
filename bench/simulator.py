"""The simulator through the binding on the first instance of the shared
PDDL domains: steps per second of a seeded random walk (a random move,
an action or the first to-do list; every try is a step), with the figure of the
same walk in C++ given by bench_learning."""

import pathlib
import random
import time

import pyvesko as v
from pyvesko import _pyvesko as m

DATA = pathlib.Path(__file__).resolve().parents[2] / "shared" / "data" / "pddl"
DOMAINS = ("crew-planning-temporal", "floor-tile-temporal",
           "match-cellar-temporal", "parking-temporal",
           "peg-solitaire-temporal", "satellite-time-simple")
SECONDS = 1.0


def walk(domain):
    env = v.vesko_env_new()
    v.vesko_env_set_vector_string_option(env, "ftp-heuristic", ["blind"])
    folder = DATA / domain
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(folder / "instance-1.pddl"))
    sim = v.vesko_new_simulator(env, problem, 1200, 1, 1, 0, 0, 0, 1, 1, 1,
                                0, 0, 0)
    actions = m.vesko_get_action_number(sim) - 1
    rng = random.Random(5)
    state = m.vesko_get_initial_state(sim)
    steps = 0
    start = time.perf_counter()
    while time.perf_counter() - start < SECONDS:
        # Index `actions` runs the first to-do list, when there is one.
        try:
            nxt = m.vesko_do_step(sim, state, rng.randrange(actions + 1), 0)
        except v.VeskoError:
            nxt = None
        steps += 1
        if nxt is not None and not m.vesko_state_is_error(nxt):
            state = nxt
            if m.vesko_simulation_done(sim, state):
                state = m.vesko_get_initial_state(sim)
    return steps / (time.perf_counter() - start)


def main():
    for domain in DOMAINS:
        try:
            rate = walk(domain)
        except v.VeskoError as error:
            print(f"{domain:26s} {error}")
            continue
        print(f"{domain:26s} {rate:12.0f} steps/s through the binding")


if __name__ == "__main__":
    main()
