#!/usr/bin/env python3
"""Reference rules of nine men's morris as the engine plays them, written from the rules
alone (standard library only). Writes into the folder given:

games.txt   positions of seeded random games and of a few built positions, each with its
            legal moves in generation order and each move's next state (13 values):
              P <name> <24 types> <13 state values> <move count>
              M <first> <second> <13 state values>
solved.txt  positions solved by memoised exhaustive search bounded at 5 plies, with the
            moves the computer (side 1) must choose from:
              S <name> <24 types> <13 state values> <W|D> <count> <first> <second> ...
            W: the moves that win fastest; D: the one move that does not lose.
"""
import os
import random
import sys

PLACING, MOVING, REMOVING, FLYING, OVER = range(5)

# Per point: the other two points of its first and second line, then its neighbours.
LINES = [
    (1, 2, 9, 21), (0, 2, 4, 7), (0, 1, 14, 23), (4, 5, 10, 18), (1, 7, 3, 5), (3, 4, 13, 20),
    (7, 8, 11, 15), (1, 4, 6, 8), (6, 7, 12, 17), (0, 21, 10, 11), (9, 11, 3, 18), (9, 10, 6, 15),
    (8, 17, 13, 14), (5, 20, 12, 14), (12, 13, 2, 23), (6, 11, 16, 17), (15, 17, 19, 22), (15, 16, 8, 12),
    (3, 10, 19, 20), (16, 22, 18, 20), (18, 19, 5, 13), (0, 9, 22, 23), (21, 23, 16, 19), (21, 22, 2, 14),
]
NEIGHBOURS = [
    (1, 9), (0, 2, 4), (1, 14), (4, 10), (1, 3, 5, 7), (4, 13),
    (7, 11), (4, 6, 8), (7, 12), (0, 10, 21), (9, 3, 11, 18), (6, 10, 15),
    (8, 13, 17), (5, 12, 14, 20), (2, 13, 23), (11, 16), (15, 17, 19), (16, 12),
    (10, 19), (16, 18, 20, 22), (19, 13), (9, 22), (19, 21, 23), (14, 22),
]

# State fields.
(PHASE, SIDE, PLACED, ON0, ON1, LOST1, LOST0, MOB0, MOB1, MILLS0, MILLS1, TWOS0, TWOS1) = range(13)


def free(t):
    return t not in (1, 2)


def mill_at(board, p):
    t = board[p]
    a, b, c, d = LINES[p]
    if board[a] == t and board[b] == t:
        return t
    if board[c] == t and board[d] == t:
        return t
    return 0


def targets(board, phase, p):
    if phase in (PLACING, FLYING):
        return [q for q in range(24) if free(board[q])]
    if phase == MOVING:
        return [q for q in NEIGHBOURS[p] if free(board[q])]
    return []


def moves(board, state):
    phase, side = state[PHASE], state[SIDE]
    if phase == PLACING:
        return [(p, 0) for p in range(24) if free(board[p])]
    if phase in (MOVING, FLYING):
        return [(p, q) for p in range(24) if board[p] == side + 1 for q in targets(board, phase, p)]
    if phase == REMOVING:
        other = 2 - side
        return [(p, 0) for p in range(24) if board[p] == other and mill_at(board, p) == 0]
    return []


def apply(board, state, move):
    b = list(board)
    phase, side = state[PHASE], state[SIDE]
    if phase == PLACING:
        b[move[0]] = side + 1
        return b, move[0]
    if phase in (MOVING, FLYING):
        b[move[0]] = 0
        b[move[1]] = side + 1
        return b, move[1]
    b[move[0]] = 0
    return b, move[0]


def counters(board):
    mob = [0, 0]
    for p in range(24):
        if board[p] in (1, 2):
            mob[board[p] - 1] += sum(1 for q in NEIGHBOURS[p] if board[q] == 0)
    mills = [0, 0]
    marked = [False] * 24
    for p in range(24):
        t = board[p]
        if marked[p] or t == 0:
            continue
        a, b, c, d = LINES[p]
        for x, y in ((a, b), (c, d)):
            if board[x] == t and board[y] == t:
                marked[x] = marked[y] = True
                if t in (1, 2):
                    mills[t - 1] += 1
    twos = [0, 0]
    marked = [False] * 24
    for p in range(24):
        t = board[p]
        if marked[p] or t == 0:
            continue
        a, b, c, d = LINES[p]
        for x, y in ((a, b), (b, a), (c, d), (d, c)):
            if board[x] == t and board[y] == 0:
                marked[x] = True
                if t in (1, 2):
                    twos[t - 1] += 1
    return mob, mills, twos


def next_state(board, prev, point):
    if prev[PHASE] == OVER:
        return list(prev)
    s = list(prev[:7]) + [0] * 6
    side = prev[SIDE]
    if prev[PHASE] == REMOVING:
        if side == 0:
            s[ON1] -= 1
            s[LOST1] += 1
        else:
            s[ON0] -= 1
            s[LOST0] += 1
        s[PHASE] = MOVING if s[PLACED] >= 18 else PLACING
        s[SIDE] = 1 - side
    else:
        if prev[PHASE] == PLACING:
            s[ON0 + side] += 1
            s[PLACED] += 1
            if s[PLACED] == 18:
                s[PHASE] = MOVING
        m = mill_at(board, point)
        if m == 0:
            if prev[PHASE] == FLYING:
                s[PHASE] = MOVING
            s[SIDE] = 1 - side
        else:
            s[PHASE] = REMOVING
            s[SIDE] = m - 1
    mob, mills, twos = counters(board)
    s[MOB0], s[MOB1], s[MILLS0], s[MILLS1], s[TWOS0], s[TWOS1] = mob + mills + twos
    if s[PHASE] == REMOVING and not moves(board, s):
        s[PHASE] = MOVING if s[PLACED] >= 18 else PLACING
        s[SIDE] = 1 - side
    if s[PHASE] == MOVING:
        if s[ON0] < 3 or (s[MOB0] == 0 and s[ON0] > 3):
            s[PHASE], s[SIDE] = OVER, 1
        elif s[ON1] < 3 or (s[MOB1] == 0 and s[ON1] > 3):
            s[PHASE], s[SIDE] = OVER, 0
        elif s[ON0 + s[SIDE]] == 3:
            s[PHASE] = FLYING
    return s


def play(board, state, move):
    b, point = apply(board, state, move)
    return b, next_state(b, state, point)


def make_state(board, phase, side, placed, lost1=0, lost0=0):
    """A state for a built board: counts and counters from the board itself."""
    mob, mills, twos = counters(board)
    return [phase, side, placed, board.count(1), board.count(2), lost1, lost0] + mob + mills + twos


def parse_board(text):
    """24 characters: '.' empty, 'w' side 0, 'b' side 1."""
    return ['.wb'.index(c) for c in text]


# Built positions for the rules that differ from the usual game.
def built(white, black):
    board = [0] * 24
    for p in white:
        board[p] = 1
    for p in black:
        board[p] = 2
    return board


def built_positions():
    out = []
    # Side 0 closes a mill while every stone of side 1 stands in one: the turn passes.
    b = built((0, 1), (3, 4, 5))
    out.append(('all-in-mills', b, make_state(b, PLACING, 0, 5)))
    # A placement on 0 closes the rows {0,1,2} and {0,9,21}: one removal only.
    b = built((1, 2, 9, 21), (4, 5, 13))
    out.append(('two-mills', b, make_state(b, PLACING, 0, 7)))
    # Side 1 moves 22 to 21 and side 0 (five stones) can no longer move.
    b = built((0, 1, 2, 9, 14), (4, 10, 13, 22, 23, 20, 18))
    out.append(('blocks-other', b, make_state(b, MOVING, 1, 18, lost1=2, lost0=4)))
    # Side 0's last placement on 4 leaves none of its own stones a free point.
    b = built((0, 1, 2, 14, 23, 22, 21, 9), (3, 5, 7, 10, 13, 19, 6, 8, 18))
    out.append(('blocks-itself', b, make_state(b, PLACING, 0, 17)))
    # The last free point filled: both sides blocked, side 1 wins.
    b = [1 + (p * 7 // 3) % 2 for p in range(24)]
    b[11] = 0
    assert mill_at(play(b, make_state(b, PLACING, 0, 17), (11, 0))[0], 11) == 0
    out.append(('both-blocked', b, make_state(b, PLACING, 0, 17)))
    # Side 1 takes one of four stones of side 0, which then flies.
    b = built((0, 6, 16, 12), (3, 4, 5, 19, 21))
    out.append(('to-flying', b, make_state(b, REMOVING, 1, 18, lost1=4, lost0=5)))
    # Side 0 flies with exactly 3 stones.
    b = built((0, 6, 16), (3, 4, 10, 19, 21))
    out.append(('flying', b, make_state(b, FLYING, 0, 18, lost1=4, lost0=6)))
    # The 18th placement on 2 closes a mill: Removing, then Moving.
    b = built((0, 1, 6, 8, 10, 15, 17, 19), (3, 4, 9, 11, 13, 16, 21, 23, 12))
    out.append(('last-placement', b, make_state(b, PLACING, 0, 17)))
    return out


def random_games(rng, count, plies):
    out = []
    for g in range(count):
        board, state = [0] * 24, [0] * 13
        seen = 0
        for n in range(plies):
            ms = moves(board, state)
            out.append(('game%d-%d' % (g, n), board, state))
            if not ms:
                break
            if state[PHASE] != OVER:
                seen += 1
            board, state = play(board, state, rng.choice(ms))
    return out


def write_position(f, name, board, state):
    ms = moves(board, state)
    f.write('P %s %s %s %d\n' % (name, ''.join(map(str, board)), ' '.join(map(str, state)), len(ms)))
    for m in ms:
        _, s = play(board, state, m)
        f.write('M %d %d %s\n' % (m[0], m[1], ' '.join(map(str, s))))


# ---- Exhaustive search bounded at 5 plies (a removal is a ply). Scores from side 1's view:
# 100 - ply for a win of side 1 at that ply, -(100 - ply) for a loss, 0 when open.

def solve(board, state, ply, limit, memo):
    if state[PHASE] == OVER:
        return (100 - ply) if state[SIDE] == 1 else -(100 - ply)
    if ply == limit:
        return 0
    key = (tuple(board), tuple(state), ply)
    if key in memo:
        return memo[key]
    values = [solve(*play(board, state, m), ply + 1, limit, memo) for m in moves(board, state)]
    best = (max(values) if state[SIDE] == 1 else min(values)) if values else 0
    memo[key] = best
    return best


def ends_now(board, state, winner):
    """The mover ends the game for winner with this move or with the removal that follows it."""
    if state[PHASE] == OVER:
        return state[SIDE] == winner
    if state[PHASE] == REMOVING and state[SIDE] == winner:
        return any(play(board, state, m)[1][PHASE] == OVER for m in moves(board, state))
    return False


def fast_loss(board, state):
    """Side 0 is to move and ends the game at once for itself."""
    return state[SIDE] == 0 and any(ends_now(*play(board, state, r), 0) for r in moves(board, state))


def classify(board, state):
    """The moves to choose from, or None when the search cannot tell them apart."""
    memo = {}
    ms = moves(board, state)
    children = [play(board, state, m) for m in ms]
    # A win within 2 plies is the fastest a 5-ply search can find, so 2 plies settle it.
    values = [solve(b, s, 1, 2, memo) for b, s in children]
    best = max(values)
    if best > 0:
        # The engine scores a win apart only when side 1 ends the game at once.
        if all(ends_now(*child, 1) for child, v in zip(children, values) if v == best):
            return 'W', [m for m, v in zip(ms, values) if v == best]
        return None
    # Every other move loses to a reply of side 0 that ends the game at once; the defence
    # does not lose within 5 plies.
    safe = [i for i, (b, s) in enumerate(children) if not fast_loss(b, s)]
    if len(safe) == 1 and len(ms) > 1 and solve(*children[safe[0]], 1, 5, memo) == 0:
        return 'D', [ms[safe[0]]]
    return None


def random_endgame(rng):
    """Side 1 to move after all placements, few stones a side."""
    points = list(range(24))
    rng.shuffle(points)
    white, black = rng.randint(3, 6), rng.randint(3, 6)
    board = built(points[:white], points[white:white + black])
    state = make_state(board, MOVING, 1, 18, lost1=9 - black, lost0=9 - white)
    if black == 3:
        state[PHASE] = FLYING
    return board, state


def solved_positions(rng, wanted):
    out = []
    tries = 0
    while len(out) < wanted and tries < 3000:
        tries += 1
        board, state = random_endgame(rng)
        if len(moves(board, state)) < 2 or state[MOB0] == 0 or state[MOB1] == 0:
            continue
        # Only positions where a finish is near can be told apart; the rest are skipped before
        # the full search.
        children = [play(board, state, m) for m in moves(board, state)]
        if not any(ends_now(b, s, 1) or any(ends_now(*play(b, s, r), 0) for r in moves(b, s)) for b, s in children):
            continue
        found = classify(board, state)
        if found:
            kind, chosen = found
            # Keep the finishes and the defences in a mix.
            if kind == 'W' and sum(1 for o in out if o[3] == 'W') >= wanted * 2 // 3:
                continue
            out.append(('solved%d' % len(out), board, state, kind, chosen))
    return out


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(411)
    with open(os.path.join(folder, 'games.txt.tmp'), 'w') as f:
        for name, board, state in built_positions() + random_games(rng, 30, 160):
            write_position(f, name, board, state)
    with open(os.path.join(folder, 'solved.txt.tmp'), 'w') as f:
        for name, board, state, kind, chosen in solved_positions(rng, 20):
            f.write('S %s %s %s %s %d %s\n' % (name, ''.join(map(str, board)), ' '.join(map(str, state)), kind,
                                               len(chosen), ' '.join('%d %d' % m for m in chosen)))
    for name in ('games.txt', 'solved.txt'):
        os.replace(os.path.join(folder, name + '.tmp'), os.path.join(folder, name))


if __name__ == '__main__':
    main()
