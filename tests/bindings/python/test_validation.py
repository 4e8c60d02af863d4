"""Plan validation through the package on the IPC domains: the plans the
search planner finds are valid, also after a trip through the plan text;
plans that cannot be valid are refused: the empty plan (no instance's goal
holds initially) and every plan whose steps all last one unit longer (each
PDDL action fixes its duration with an equality). A plan written by hand
for each domain is valid, and its mutations are refused with the violation
logged."""
import pathlib
import re
from fractions import Fraction

import pytest

import pyvesko as v

DATA = pathlib.Path(__file__).resolve().parents[4] / "shared" / "data" / "pddl"
# Domains whose first instance the search planner solves in well under a
# second.
DOMAINS = ["crew-planning-temporal", "parking-temporal",
           "peg-solitaire-temporal", "satellite-time", "satellite-time-simple"]

STEP = re.compile(r"^(\S+): (\S+?)(\(.*\))? \[(\S+)\]$")


def first_instance(folder):
    return sorted(folder.glob("instance-*.pddl"))[0]


def plan_text(env, plan):
    v.vesko_env_set_boolean_option(env, "rational-precision", True)
    return v.vesko_ttplan_get_string(plan)


def read_plan(problem, path, text):
    path.write_text(text)
    return v.vesko_parse_ttplan(problem, str(path))


@pytest.mark.parametrize("domain", DOMAINS)
def test_found_plans_validate_and_mutations_do_not(domain, tmp_path):
    env = v.vesko_env_new()
    v.vesko_env_set_string_option(env, "tsimple-heuristic", "hff")
    folder = DATA / domain
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(first_instance(folder)))
    plan = v.vesko_ttplan_from_potplan(v.vesko_do_tsimple_planning(problem))
    assert v.vesko_ttplan_validate(problem, plan) == 1

    text = plan_text(env, plan)
    assert v.vesko_ttplan_validate(
        problem, read_plan(problem, tmp_path / "same.plan", text)) == 1
    assert v.vesko_ttplan_validate(problem, v.vesko_ttplan_new(env)) == 0
    # Durations n/d + 1 are written as (n + d)/d.
    longer = []
    for line in text.splitlines():
        start, action, args, duration = STEP.match(line).groups()
        num, _, den = duration.partition("/")
        den = int(den or 1)
        longer.append(f"{start}: {action}{args or ''} "
                      f"[{int(num) + den}{'/' + str(den) if den > 1 else ''}]")
    mutated = read_plan(problem, tmp_path / "longer.plan",
                        "\n".join(longer) + "\n")
    assert v.vesko_ttplan_validate(problem, mutated) == 0


def test_validation_errors_come_back_as_the_error_value(tmp_path):
    env = v.vesko_env_new()
    path = tmp_path / "p.anml"
    path.write_text("fluent boolean a := false;\n"
                    "process tick() { [all] a; };\n")
    problem = v.vesko_parse_anml(env, str(path))
    with pytest.raises(v.VeskoError,
                       match="^InternalError: Processes are not supported!"):
        v.vesko_ttplan_validate(problem, v.vesko_ttplan_new(env))


def rename_steps(text):
    """The PDDL reader prefixes "action_" to every action name it reads."""
    return re.sub(r"^(\S+: )", r"\1action_", text, flags=re.M)


@pytest.mark.parametrize("domain", [d for d in DOMAINS if d != "satellite-time"])
def test_pddl_round_trip_keeps_problems_and_verdicts(domain, tmp_path):
    env = v.vesko_env_new()
    v.vesko_env_set_string_option(env, "tsimple-heuristic", "hff")
    folder = DATA / domain
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(first_instance(folder)))
    text = v.vesko_problem_get_pddl(problem)
    assert text.startswith("Domain:\n(define (domain pddldomain)\n")
    assert "\nProblem:\n(define (problem pddlproblem)\n" in text
    d, p = tmp_path / "d.pddl", tmp_path / "p.pddl"
    assert v.vesko_dump_pddl(problem, str(d), str(p)) == 0
    again = v.vesko_parse_pddl(env, str(d), str(p))
    for getter in (v.vesko_problem_get_actions, v.vesko_problem_get_fluents,
                   v.vesko_problem_get_instances):
        assert len(list(getter(problem))) == len(list(getter(again)))

    plan = plan_text(env, v.vesko_ttplan_from_potplan(
        v.vesko_do_tsimple_planning(problem)))
    renamed = read_plan(again, tmp_path / "renamed.plan", rename_steps(plan))
    assert v.vesko_ttplan_validate(again, renamed) == 1
    empty = v.vesko_ttplan_new(env)
    assert v.vesko_ttplan_validate(again, empty) == 0


def test_pddl_writer_refuses_what_pddl_cannot_carry(tmp_path):
    env = v.vesko_env_new()
    folder = DATA / "satellite-time"
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(first_instance(folder)))
    d, p = tmp_path / "d.pddl", tmp_path / "p.pddl"
    d.write_text("keep")
    with pytest.raises(v.VeskoError,
                       match=r"^InternalError: Found a forbidden expression' "
                             r"\(duration == "):
        v.vesko_dump_pddl(problem, str(d), str(p))
    assert d.read_text() == "keep" and not p.exists()
    with pytest.raises(v.VeskoError, match="forbidden expression"):
        v.vesko_problem_get_pddl(problem)

    anml = tmp_path / "i.anml"
    anml.write_text("fluent integer [0, 5] x := 0;\n")
    with pytest.raises(v.VeskoError,
                       match="The type of a fluent has to be boolean or "
                             "rational only!"):
        v.vesko_problem_get_pddl(v.vesko_parse_anml(env, str(anml)))


# Plans written and checked by hand for the first instance of each domain,
# each with mutations that cannot be valid and the violation the replay must
# log for them. A step is (start, action, arguments, duration); actions carry
# the reader's "action_" prefix and "-" in names reads as "_".

def sequential(steps, start=Fraction(0)):
    """Steps one after the other, each 0.01 after the previous one ends."""
    plan = []
    for action, args, duration in steps:
        plan.append((start, action, args, Fraction(duration)))
        start += Fraction(duration) + Fraction(1, 100)
    return plan


def lit(match, fuses, at):
    """Match `match` lit at `at` (it burns 5); each fuse is mended in turn
    (2 each, 0.01 apart, from 0.01 after the light), all within the light."""
    steps = [(at, "LIGHT_MATCH", [match], Fraction(5))]
    t = at + Fraction(1, 100)
    for fuse in fuses:
        steps.append((t, "MEND_FUSE", [fuse, match], Fraction(2)))
        t += Fraction(201, 100)
    return steps


def match_plan(fuses):
    """Two fuses per match, match k lit at 10k: mending needs the hand free
    (each mend ends before the next starts) and the match lit over all of
    it (0.01 to 4.03 after the light, which goes out at 5)."""
    plan = []
    for k in range(0, fuses, 2):
        pair = [f"fuse{k}"] + ([f"fuse{k + 1}"] if k + 1 < fuses else [])
        plan += lit(f"match{k // 2}", pair, Fraction(10 * (k // 2)))
    return plan


# Crew: the day d1 is set up over 1440 minutes while c1 wakes (post_sleep
# d0 -> d1, with done_sleep c1 d0, currentday c1 d0 and initiated d1
# initially), then does, one after the other, each needing c1 available
# (every one gives it back at its end) and on day d1: meal and exercise
# (after post_sleep), the filter, the RPCM chain (remove and first
# reconfiguration before replace, replace before assemble and second
# reconfiguration, both before finish, which needs no availability), and
# sleep (after meal and exercise), which ends at 1396.1 < 1440.
CREW = ([(Fraction(0), "initialize_day", ["d1", "d2"], Fraction(1440))] +
        sequential([
            ("post_sleep", ["c1", "d0", "d1"], 195),
            ("have_meal", ["c1", "d1"], 60),
            ("exercise", ["c1", "d1", "e1"], 60),
            ("change_filter", ["spaceshipFilter", "c1", "d1"], 60),
            ("remove_sleep_station", ["rpcm1", "c1"], 60),
            ("first_reconfigurate_thermal_loops", ["rpcm1", "c1"], 60),
            ("replace_rpcm", ["rpcm1", "c1"], 180),
            ("assemble_sleep_station", ["rpcm1", "c1"], 60),
            ("second_reconfigurate_thermal_loops", ["rpcm1", "c1"], 60),
            ("finish_rpcm", ["rpcm1", "c1", "d1"], 1),
            ("sleep", ["c1", "d1"], 600)]))

# Floor tiles: rows are painted from the row below (paint_up), top row
# first, so no robot has to cross a painted tile. robot2 (black) paints 3-2
# from 2-2, moves right, turns white and paints 3-3; robot1 (white) steps
# down to 2-1 and paints 3-1. Row 2: robot1 goes to 1-2 and paints 2-2
# white; robot2 goes down to 1-3, turns black and paints 2-3; robot1 steps
# down to 0-2 to let robot2 pass left to 1-1, which paints 2-1 black. Row
# 1: robot1 moves right to 0-3 and paints 1-3 white; robot2 goes down to
# 0-1 and right to 0-2, paints 1-2 black, goes back, turns white and paints
# 1-1. Every target tile is clear until painted, every move enters a clear
# tile and frees the one left.
FLOOR = sequential([
    ("paint_up", ["robot2", "tile_3_2", "tile_2_2", "black"], 2),
    ("right", ["robot2", "tile_2_2", "tile_2_3"], 1),
    ("change_color", ["robot2", "black", "white"], 5),
    ("paint_up", ["robot2", "tile_3_3", "tile_2_3", "white"], 2),
    ("down", ["robot1", "tile_3_1", "tile_2_1"], 1),
    ("paint_up", ["robot1", "tile_3_1", "tile_2_1", "white"], 2),
    ("down", ["robot1", "tile_2_1", "tile_1_1"], 1),
    ("right", ["robot1", "tile_1_1", "tile_1_2"], 1),
    ("paint_up", ["robot1", "tile_2_2", "tile_1_2", "white"], 2),
    ("down", ["robot2", "tile_2_3", "tile_1_3"], 1),
    ("change_color", ["robot2", "white", "black"], 5),
    ("paint_up", ["robot2", "tile_2_3", "tile_1_3", "black"], 2),
    ("down", ["robot1", "tile_1_2", "tile_0_2"], 1),
    ("left", ["robot2", "tile_1_3", "tile_1_2"], 1),
    ("left", ["robot2", "tile_1_2", "tile_1_1"], 1),
    ("paint_up", ["robot2", "tile_2_1", "tile_1_1", "black"], 2),
    ("right", ["robot1", "tile_0_2", "tile_0_3"], 1),
    ("paint_up", ["robot1", "tile_1_3", "tile_0_3", "white"], 2),
    ("down", ["robot2", "tile_1_1", "tile_0_1"], 1),
    ("right", ["robot2", "tile_0_1", "tile_0_2"], 1),
    ("paint_up", ["robot2", "tile_1_2", "tile_0_2", "black"], 2),
    ("left", ["robot2", "tile_0_2", "tile_0_1"], 1),
    ("change_color", ["robot2", "black", "white"], 5),
    ("paint_up", ["robot2", "tile_1_1", "tile_0_1", "white"], 2)])

# Parking (IPC 2014): plenty of free curbs (10 to 23), so each car is
# parked at its own curb as soon as that curb is free, the cars behind
# others first going to a spare curb (14 to 17) to free the car in front.
# A curb-to-curb move needs nobody behind the car; each move frees its
# source curb (or car) at its end.
PARKING_2014 = sequential([
    ("move_curb_to_curb", ["car_10", "curb_09", "curb_10"], 1),
    ("move_curb_to_curb", ["car_09", "curb_06", "curb_09"], 1),
    ("move_curb_to_curb", ["car_06", "curb_07", "curb_06"], 1),
    ("move_car_to_curb", ["car_00", "car_07", "curb_14"], 2),
    ("move_curb_to_curb", ["car_07", "curb_00", "curb_07"], 1),
    ("move_curb_to_curb", ["car_00", "curb_14", "curb_00"], 1),
    ("move_curb_to_curb", ["car_12", "curb_08", "curb_12"], 1),
    ("move_car_to_curb", ["car_03", "car_08", "curb_15"], 2),
    ("move_curb_to_curb", ["car_08", "curb_02", "curb_08"], 1),
    ("move_car_to_curb", ["car_02", "car_11", "curb_02"], 2),
    ("move_curb_to_curb", ["car_11", "curb_03", "curb_11"], 1),
    ("move_curb_to_curb", ["car_03", "curb_15", "curb_03"], 1),
    ("move_car_to_curb", ["car_05", "car_04", "curb_16"], 2),
    ("move_curb_to_curb", ["car_13", "curb_05", "curb_13"], 1),
    ("move_curb_to_curb", ["car_05", "curb_16", "curb_05"], 1),
    ("move_curb_to_curb", ["car_01", "curb_04", "curb_17"], 1),
    ("move_curb_to_curb", ["car_04", "curb_01", "curb_04"], 1),
    ("move_curb_to_curb", ["car_01", "curb_17", "curb_01"], 1)])

# Parking (temporal): no curb is free. 06 moves behind 04, which frees 00
# for 07; 09 waits behind 08, which frees 10 to go behind 03 (free since 07
# left), which frees curb 1 for 01; 09 moves on behind 05 (free since 01
# left), so 08 can go behind 01. Then 02 takes curb 4 (free since 08 left),
# 09 goes behind it, 05 takes curb 5, 09 steps aside behind 05, 02 moves to
# curb 2 and 09 back behind it; 06 waits behind 05 while 04 takes curb 4,
# and finally parks at curb 6.
PARKING = sequential([
    ("move_car_to_car", ["car_06", "car_00", "car_04"], 3),
    ("move_car_to_car", ["car_07", "car_03", "car_00"], 3),
    ("move_car_to_car", ["car_09", "car_10", "car_08"], 3),
    ("move_curb_to_car", ["car_10", "curb_1", "car_03"], 2),
    ("move_car_to_curb", ["car_01", "car_05", "curb_1"], 2),
    ("move_car_to_car", ["car_09", "car_08", "car_05"], 3),
    ("move_curb_to_car", ["car_08", "curb_4", "car_01"], 2),
    ("move_curb_to_curb", ["car_02", "curb_5", "curb_4"], 1),
    ("move_car_to_car", ["car_09", "car_05", "car_02"], 3),
    ("move_curb_to_curb", ["car_05", "curb_2", "curb_5"], 1),
    ("move_car_to_car", ["car_09", "car_02", "car_05"], 3),
    ("move_curb_to_curb", ["car_02", "curb_4", "curb_2"], 1),
    ("move_car_to_car", ["car_09", "car_05", "car_02"], 3),
    ("move_car_to_car", ["car_06", "car_04", "car_05"], 3),
    ("move_curb_to_curb", ["car_04", "curb_6", "curb_4"], 1),
    ("move_car_to_curb", ["car_06", "car_05", "curb_6"], 2)])

# Peg solitaire: pegs at 1-3, 2-2, 2-4, 3-1, 3-4; 3-4 jumps up over 2-4 to
# 1-4, which jumps left over 1-3 to 1-2, which jumps down over 2-2 to 3-2,
# over which 3-1 jumps to 3-3: the last peg, on the target.
PEG = sequential([
    ("jump", ["pos_3_4", "pos_2_4", "pos_1_4"], 1),
    ("jump", ["pos_1_4", "pos_1_3", "pos_1_2"], 1),
    ("jump", ["pos_1_2", "pos_2_2", "pos_3_2"], 1),
    ("jump", ["pos_3_1", "pos_3_2", "pos_3_3"], 1)])


def satellite(slew, calibration):
    """Power on, turn to the calibration target GroundStation2, calibrate,
    then turn to and image Phenomenon4, Star5 and Phenomenon6 in
    thermograph0 (the one mode instrument0 supports); the satellite starts
    pointing at Phenomenon6 and turning keeps the calibration."""
    sat, ins, mode = "satellite0", "instrument0", "thermograph0"
    steps = [("switch_on", [ins, sat], 2),
             ("turn_to", [sat, "GroundStation2", "Phenomenon6"],
              slew["Phenomenon6", "GroundStation2"]),
             ("calibrate", [sat, ins, "GroundStation2"], calibration)]
    here = "GroundStation2"
    for target in ("Phenomenon4", "Star5", "Phenomenon6"):
        steps.append(("turn_to", [sat, target, here], slew[here, target]))
        steps.append(("take_image", [sat, target, ins, mode], 7))
        here = target
    return sequential(steps)


SLEW = {("Phenomenon6", "GroundStation2"): Fraction("50.73"),
        ("GroundStation2", "Phenomenon4"): Fraction("39.73"),
        ("Phenomenon4", "Star5"): Fraction("64.5"),
        ("Star5", "Phenomenon6"): Fraction("29.32")}
FIVE = {k: Fraction(5) for k in SLEW}


def drop(plan, i):
    return plan[:i] + plan[i + 1:]


def at(plan, i, start):
    return plan[:i] + [(Fraction(start),) + plan[i][1:]] + plan[i + 1:]


def lasting(plan, i, duration):
    return plan[:i] + [plan[i][:3] + (Fraction(duration),)] + plan[i + 1:]


def with_args(plan, i, args):
    return plan[:i] + [(plan[i][0], plan[i][1], args, plan[i][3])] + \
        plan[i + 1:]


def plus(plan, step):
    return plan + [tuple(step[:1]) + (step[1], step[2], Fraction(step[3]))]


def fluent(text):
    """"name a b" as the log writes it: name(a, b); a regex."""
    name, *args = text.split()
    return re.escape(f"{name}({', '.join(args)})" if args else name)


def violated(text):
    return r"Condition .*" + fluent(text) + r".* is violated"


def double(text):
    """Two steps that change one fluent at one instant."""
    return r"Mutex violation at time .*: .* and .* interfere on " + \
        fluent(text) + "!"


DURATION = r"Condition .*duration.* is violated"
MATCH = match_plan(6)
# Each entry: the plan, then (what the mutation does, the plan, what the
# log must say).
HAND_PLANS = {
    "match-cellar-temporal": (MATCH, [
        ("the last mend dropped: the goal fails",
         drop(MATCH, len(MATCH) - 1), violated("mended fuse5")),
        ("fuse2 mended before match1 is lit",
         at(MATCH, 4, "4.5"), violated("light match1")),
        ("a match lit 0.001 too long", lasting(MATCH, 0, "5.001"),
         DURATION),
        ("two mends start together: both take the hand",
         at(MATCH, 2, MATCH[1][0]), double("handfree"))]),
    "match-cellar-2014": (match_plan(19), [
        ("match9 never lit", drop(match_plan(19), 27),
         violated("light match9"))]),
    "crew-planning-temporal": (CREW, [
        ("sleep dropped: the goal fails", drop(CREW, 11),
         violated("done_sleep c1 d1")),
        ("meal before waking up", at(CREW, 2, 100),
         violated("done_post_sleep c1 d1")),
        ("a day of 1441 minutes", lasting(CREW, 0, 1441),
         DURATION),
        ("a day that follows itself", with_args(CREW, 0, ["d1", "d1"]),
         violated("next d1 d1")),
        ("filter changed during the meal: c1 taken twice at one instant",
         at(CREW, 4, CREW[2][0]), double("available c1"))]),
    "floor-tile-temporal": (FLOOR, [
        ("the last paint dropped", drop(FLOOR, 23),
         violated("painted tile_1_1 white")),
        ("robot1 paints 3-1 before standing below it", at(FLOOR, 5, "10.5"),
         violated("robot_at robot1 tile_2_1")),
        ("a paint job 0.001 too long", lasting(FLOOR, 0, "2.001"),
         DURATION),
        ("robot2 paints 3-3 from 2-2, which is not below it",
         with_args(FLOOR, 0, ["robot2", "tile_3_3", "tile_2_2", "black"]),
         violated("up tile_3_3 tile_2_2")),
        ("robot1 moves onto 3-2 as robot2 starts painting it",
         plus(FLOOR, (0, "right", ["robot1", "tile_3_1", "tile_3_2"], 1)),
         double("clear tile_3_2"))]),
    "parking-2014": (PARKING_2014, [
        ("car_10 stays at curb 9", drop(PARKING_2014, 0),
         violated("curb_clear curb_09")),
        ("car_07 leaves while car_00 is still behind it",
         at(PARKING_2014, 4, PARKING_2014[3][0] + 1),
         violated("car_clear car_07")),
        ("a move 0.001 too long", lasting(PARKING_2014, 0, "1.001"),
         DURATION),
        ("car_12 heads for curb 10 with car_10",
         plus(PARKING_2014, (0, "move_curb_to_curb",
                             ["car_12", "curb_08", "curb_10"], 1)),
         double("curb_clear curb_10"))]),
    "parking-temporal": (PARKING, [
        ("the last move dropped", drop(PARKING, 15),
         violated("at_curb_num car_06 curb_6")),
        ("car_07 moves behind car_00 before car_06 has left",
         at(PARKING, 1, 1), violated("car_clear car_00")),
        ("a move 0.001 too long", lasting(PARKING, 0, "3.001"),
         DURATION),
        ("car_09 and car_07 move behind car_08 at once",
         plus(PARKING, (PARKING[2][0], "move_car_to_car",
                        ["car_07", "car_00", "car_08"], 3)),
         double("car_clear car_08"))]),
    "peg-solitaire-temporal": (PEG, [
        ("the last jump dropped", drop(PEG, 3),
         violated("occupied pos_3_3")),
        ("the second jump lands before the first", at(PEG, 1, "0.5"),
         violated("occupied pos_1_4")),
        ("a jump 0.001 too long", lasting(PEG, 0, "1.001"),
         DURATION),
        ("a jump along no line", with_args(PEG, 0,
                                           ["pos_3_4", "pos_2_4", "pos_0_4"]),
         violated("IN_LINE pos_3_4 pos_2_4 pos_0_4")),
        ("3-4 and 2-4 jump over each other at once",
         plus(PEG, (0, "jump", ["pos_2_4", "pos_3_4", "pos_4_4"], 1)),
         double("occupied pos_2_4"))]),
    "satellite-time-simple": (satellite(FIVE, 5), [
        ("the last image dropped", drop(satellite(FIVE, 5), 8),
         violated("have_image Phenomenon6 thermograph0")),
        ("calibrating before the turn to the target ends",
         at(satellite(FIVE, 5), 2, 3),
         violated("pointing satellite0 GroundStation2")),
        ("a turn 0.001 too long", lasting(satellite(FIVE, 5), 1, "5.001"),
         DURATION),
        ("an image in a mode instrument0 does not support",
         with_args(satellite(FIVE, 5), 4,
                   ["satellite0", "Phenomenon4", "instrument0", "image1"]),
         violated("supports instrument0 image1")),
        ("two turns from Phenomenon6 at once",
         plus(satellite(FIVE, 5),
              (satellite(FIVE, 5)[1][0], "turn_to",
               ["satellite0", "Star0", "Phenomenon6"], 5)),
         double("pointing satellite0 Phenomenon6"))]),
    "satellite-time": (satellite(SLEW, Fraction("5.9")), [
        ("the last image dropped", drop(satellite(SLEW, Fraction("5.9")), 8),
         violated("have_image Phenomenon6 thermograph0")),
        ("a slew 0.001 shorter than its slew time",
         lasting(satellite(SLEW, Fraction("5.9")), 1, "50.729"),
         violated("slew_time Phenomenon6 GroundStation2"))]),
}


def plan_lines(plan):
    return "".join(f"{s}: action_{a}({', '.join(args)}) [{d}]\n"
                   for s, a, args, d in sorted(plan, key=lambda x: x[0]))


@pytest.mark.parametrize("domain", sorted(HAND_PLANS))
def test_hand_written_plans_and_their_mutations(domain, tmp_path, capfd):
    env = v.vesko_env_new()
    folder = DATA / domain
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(folder / "instance-1.pddl"))
    plan, mutations = HAND_PLANS[domain]
    assert v.vesko_ttplan_validate(problem, read_plan(
        problem, tmp_path / "hand.plan", plan_lines(plan))) == 1
    v.vesko_set_logging_level(4)
    try:
        for why, mutated, reason in mutations:
            capfd.readouterr()
            verdict = v.vesko_ttplan_validate(problem, read_plan(
                problem, tmp_path / "mutated.plan", plan_lines(mutated)))
            log = capfd.readouterr().err
            assert verdict == 0, why
            assert re.search(reason, log), f"{why}:\n{log[-2000:]}"
    finally:
        v.vesko_set_logging_level(0)


def built_plan(env, problem, plan):
    """The plan made step by step through the C API, which reads no plan
    text and so compares no step with its action."""
    actions = {v.vesko_action_get_name(a): a
               for a in v.vesko_problem_get_actions(problem)}
    objects = {v.vesko_instance_get_name(i): i
               for i in v.vesko_problem_get_instances(problem)}
    built = v.vesko_ttplan_new(env)
    for start, action, args, duration in plan:
        params = [v.vesko_expr_make_instance_reference(env, objects[a])
                  for a in args]
        v.vesko_ttplan_add_step(built, v.vesko_ttplan_step_new(
            str(start), actions["action_" + action], params, str(duration),
            v.vesko_expr_make_true(env)))
    return built


SATELLITE = satellite(FIVE, 5)


@pytest.mark.parametrize("why, plan, reason", [
    ("switch_on's arguments swapped",
     with_args(SATELLITE, 0, ["satellite0", "instrument0"]),
     r"Step action_switch_on\(satellite0, instrument0\) at time 0: "
     r"parameter 1 of action_switch_on takes a value of type instrument, "
     r"not satellite0!"),
    ("switch_on given a third argument",
     with_args(SATELLITE, 0, ["instrument0", "satellite0", "satellite0"]),
     r"action_switch_on takes 2 parameters, not 3!"),
    ("switch_on started before the problem", at(SATELLITE, 0, -2),
     r"Step action_switch_on\(instrument0, satellite0\) starts at time -2, "
     r"before the problem starts!"),
])
def test_built_steps_that_do_not_fit_their_action_are_refused(
        why, plan, reason, capfd):
    env = v.vesko_env_new()
    folder = DATA / "satellite-time-simple"
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(folder / "instance-1.pddl"))
    assert v.vesko_ttplan_validate(problem,
                                   built_plan(env, problem, SATELLITE)) == 1
    v.vesko_set_logging_level(4)
    try:
        capfd.readouterr()
        assert v.vesko_ttplan_validate(
            problem, built_plan(env, problem, plan)) == 0, why
        log = capfd.readouterr().err
        assert re.search(reason, log), f"{why}:\n{log[-2000:]}"
    finally:
        v.vesko_set_logging_level(0)


def test_bad_input_gives_an_error_or_a_logged_refusal(tmp_path, capfd):
    env = v.vesko_env_new()
    anml = tmp_path / "late.anml"
    anml.write_text("fluent boolean a := false;\n[end] a := true;\n")
    with pytest.raises(v.VeskoError, match="^InvalidParameterError: "
                                           "Unsupported timing for expression: "):
        v.vesko_ttplan_validate(v.vesko_parse_anml(env, str(anml)),
                                v.vesko_ttplan_new(env))

    def instance(domain):
        folder = DATA / domain
        return v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                  str(folder / "instance-1.pddl"))

    small, large = (instance("match-cellar-temporal"),
                    instance("match-cellar-2014"))
    with pytest.raises(v.VeskoError, match="^ParserError: "):
        read_plan(small, tmp_path / "bad.plan", "0: action_LIGHT_MATCH(\n")
    # match9 is no object of the small instance.
    with pytest.raises(v.VeskoError, match="^ParserError: "):
        read_plan(small, tmp_path / "large.plan", plan_lines(match_plan(19)))
    # The small instance's plan reads on the large one, and leaves fuses
    # 6 to 18 broken.
    plan = read_plan(large, tmp_path / "small.plan", plan_lines(match_plan(6)))
    v.vesko_set_logging_level(4)
    try:
        capfd.readouterr()
        assert v.vesko_ttplan_validate(large, plan) == 0
        assert re.search(r"Condition .*mended\(fuse1\d\).* is violated",
                         capfd.readouterr().err)
    finally:
        v.vesko_set_logging_level(0)


TASKS = """
type Task;
instance Task t1, t2;
fluent boolean done(Task t);
[start] {{ done(t1) := false; done(t2) := false; }};
action work(Task t) {{ {duration} [end] done(t) := true; }};
{goal}
"""
GOALS = ["[end] forall(Task t) { done(t); };", "[end] done(t1) and done(t2);"]
# Duration constraints of `work` and the durations they admit; the first
# is uncertain: the plan leaves its duration to the environment.
BOUNDS = [
    ("duration :in [2, 4];", lambda d: 2 <= d <= 4),
    ("duration >= 2; duration <= 4;", lambda d: 2 <= d <= 4),
    ("duration > 2; duration < 4;", lambda d: 2 < d < 4),
    ("duration > 2; duration <= 4;", lambda d: 2 < d <= 4),
    ("duration >= 2; duration < 4;", lambda d: 2 <= d < 4),
    ("duration > 2;", lambda d: d > 2),
]
WORK_STEP = re.compile(r"^\S+: work\(t[12]\)(?: \[(\S+)\])?$")


def tasks(env, tmp_path, bounds, goal):
    path = tmp_path / "tasks.anml"
    path.write_text(TASKS.format(duration=bounds, goal=goal))
    return v.vesko_parse_anml(env, str(path))


@pytest.mark.parametrize("goal", GOALS)
@pytest.mark.parametrize("bounds, admits", BOUNDS)
def test_durations_of_found_plans_lie_within_their_bounds(tmp_path, bounds,
                                                          admits, goal):
    env = v.vesko_env_new()
    v.vesko_env_set_boolean_option(env, "rational-precision", True)
    problem = tasks(env, tmp_path, bounds, goal)
    plan = v.vesko_do_ftp_planning(problem)
    assert v.vesko_ttplan_validate(problem, plan) == 1
    lines = v.vesko_ttplan_get_string(plan).splitlines()
    assert len(lines) == 2
    for line in lines:
        duration = WORK_STEP.match(line).group(1)
        if ":in" in bounds:
            assert duration is None, line
        else:
            assert admits(Fraction(duration)), line


@pytest.mark.parametrize("goal", GOALS)
@pytest.mark.parametrize("bounds, admits", BOUNDS)
def test_durations_outside_their_bounds_make_a_plan_invalid(
        tmp_path, capfd, bounds, admits, goal):
    env = v.vesko_env_new()
    problem = tasks(env, tmp_path, bounds, goal)
    v.vesko_set_logging_level(4)
    try:
        for d in (1, 2, 3, 4, 5):
            capfd.readouterr()
            plan = read_plan(problem, tmp_path / "hand.plan",
                             f"0: work(t1) [{d}]\n0: work(t2) [3]\n")
            verdict = v.vesko_ttplan_validate(problem, plan)
            log = capfd.readouterr().err
            assert verdict == admits(d), d
            if verdict == 0:
                reason = (f"The duration {d} of a step of work is outside "
                          "its bounds \\[2, 4\\]" if ":in" in bounds else
                          "Condition .*duration.* is violated")
                assert re.search(reason, log), log[-2000:]
    finally:
        v.vesko_set_logging_level(0)


# A step may not take a numeric fluent outside the bounds of its type: the
# validator refuses such plans and no planner returns one.
OUT_OF_BOUNDS = """
fluent integer [0, 2] x := 2;
fluent float [0.0, 2.0] y := 2.0;
fluent boolean g := false;
action up() { duration := 1; [end] x := x + 1; [end] g := true; };
action upy() { duration := 1; [end] y := y + 1.0; [end] g := true; };
[end] g;
"""


@pytest.mark.parametrize("action, log", [("up", "Value 3 of x"),
                                         ("upy", "Value 3.0 of y")])
def test_values_outside_a_fluents_bounds_make_a_plan_invalid(
        tmp_path, capfd, action, log):
    env = v.vesko_env_new()
    path = tmp_path / "bounds.anml"
    path.write_text(OUT_OF_BOUNDS)
    problem = v.vesko_parse_anml(env, str(path))
    v.vesko_set_logging_level(4)
    try:
        capfd.readouterr()
        plan = read_plan(problem, tmp_path / "p.plan", f"0: {action}() [1]\n")
        assert v.vesko_ttplan_validate(problem, plan) == 0
        assert log + " is out of its bounds!" in capfd.readouterr().err
    finally:
        v.vesko_set_logging_level(0)
    for heuristic in ("blind", "hff"):
        v.vesko_env_set_string_option(env, "tsimple-heuristic", heuristic)
        assert v.vesko_do_tsimple_planning(problem) is None
    assert v.vesko_do_ftp_planning(problem) is None


def test_written_pddl_of_actions_without_conditions_or_effects_reads_back(
        tmp_path):
    env = v.vesko_env_new()
    path = tmp_path / "bare.anml"
    path.write_text("fluent boolean g := false;\n"
                    "action make() { duration := 1; [end] g := true; };\n"
                    "action idle() { duration := 2; [start] g; };\n"
                    "[end] g;\n")
    problem = v.vesko_parse_anml(env, str(path))
    d, p = tmp_path / "d.pddl", tmp_path / "p.pddl"
    v.vesko_dump_pddl(problem, str(d), str(p))
    again = v.vesko_parse_pddl(env, str(d), str(p))
    plan = read_plan(again, tmp_path / "p.plan", "0: action_make() [1]\n")
    assert v.vesko_ttplan_validate(again, plan) == 1


# Plans of both temporal planners survive the plan text: printed, read back
# and validated, for fixed and uncertain durations (whose steps the planners
# leave without a duration) and for initial values that read other initial
# values.
TEXT_CASES = {
    "fixed": "fluent boolean g := false;\n"
             "action a() { duration := 3; [end] g := true; };\n"
             "goal [end] g;\n",
    "uncertain": "fluent boolean g := false;\n"
                 "action a() { duration :in [2, 5]; [end] g := true; };\n"
                 "goal [end] g;\n",
    "uncertain by parameter":
        "fluent boolean g := false;\n"
        "action a(integer [3, 4] k) { duration :in [2, k];"
        " [end] g := true; };\n"
        "goal [end] g;\n",
    # The bound is read when the step starts, after grow has changed it.
    "uncertain by fluent":
        "fluent integer [0, 9] k := 1;\n"
        "fluent boolean ready := false;\n"
        "fluent boolean g := false;\n"
        "action grow() { duration := 1; [end] k := 4; [end] ready := true; };\n"
        "action a() { duration :in [2, k + 1]; [start] ready;"
        " [end] g := true; };\n"
        "goal [end] g;\n",
    "initial value read": "fluent integer [0, 10] n;\n"
                          "fluent integer [0, 10] m;\n"
                          "fluent boolean g := false;\n"
                          "[start] n := 3; [start] m := n;\n"
                          "action a() { duration := 1; [start] m > 2;"
                          " [end] g := true; };\n"
                          "goal [end] g;\n",
}


@pytest.mark.parametrize("planner", ["ftp", "smt"])
@pytest.mark.parametrize("case", TEXT_CASES)
def test_found_plans_read_back_valid(planner, case, tmp_path):
    env = v.vesko_env_new()
    path = tmp_path / "p.anml"
    path.write_text(TEXT_CASES[case])
    problem = v.vesko_parse_anml(env, str(path))
    plan = (v.vesko_do_ftp_planning(problem) if planner == "ftp"
            else v.vesko_do_smt_planning(problem, 10))
    assert v.vesko_ttplan_validate(problem, plan) == 1
    for exact in (True, False):
        v.vesko_env_set_boolean_option(env, "rational-precision", exact)
        text = v.vesko_ttplan_get_string(plan)
        back = read_plan(problem, tmp_path / "p.plan", text)
        assert v.vesko_ttplan_get_string(back) == text
        assert v.vesko_ttplan_validate(problem, back) == 1, text
    # An uncertain step claims no duration, a fixed one its own.
    for line in text.splitlines():
        assert ("[" in line) == (case.startswith(("fixed", "initial"))
                                 or "grow" in line), line


def test_initial_values_read_in_statement_order(tmp_path):
    """A later initial value replaces an earlier one, and a value reads
    those set before it."""
    env = v.vesko_env_new()
    path = tmp_path / "p.anml"
    path.write_text("fluent integer [0, 10] n; fluent integer [0, 10] m;\n"
                    "[start] n := 3; [start] m := n + 1; [start] n := 7;\n"
                    "goal [end] m == 4 and n == 7;\n")
    problem = v.vesko_parse_anml(env, str(path))
    assert v.vesko_ttplan_validate(problem, v.vesko_ttplan_new(env)) == 1
