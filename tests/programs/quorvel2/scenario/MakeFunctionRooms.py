# Writes the two room files of the function steps with Python's struct and hashlib:
# python3 MakeFunctionRooms.py <rooms folder>, which holds "function-rooms.txt": the window name,
# the desktop folder and the garden's folder, one a line (8-bit, as the room files store them).
# "Home.room" (shown) holds four lamps, a sticky note with its title, body and colour, a portal
# without a target and two camera-focus blocks; "Garden.room" holds four lamps.
# The lamps are placed by the program, the other objects stand at places of their own.
import hashlib, struct, sys


def s(t):
    b = t.encode('latin-1')
    return struct.pack('<i', len(b)) + b


def record(name, cat, item='', text='', text2='', colour=(0, 0, 0), at=None):
    r = struct.pack('<i', 1) + s(name) + struct.pack('<i', 2) + s(cat) + struct.pack('<i', 3) + s(item)
    r += struct.pack('<i', 4) + s('')
    x, y = at if at else (0, 0)
    m = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 7.9, 1]
    r += struct.pack('<i', 5) + struct.pack('<16f', *m) + struct.pack('<i', 6) + struct.pack('<f', 1.0)
    r += struct.pack('<i', 7) + struct.pack('<16f', *([0.5] * 16))
    r += struct.pack('<i', 8) + s('') + struct.pack('<i', 9) + s(text) + struct.pack('<i', 10) + s(text2)
    # Colours are stored blue, green, red.
    r += struct.pack('<i', 11) + bytes((colour[2], colour[1], colour[0])) + struct.pack('<i', 12) + b'\0\0\0'
    # Objects without a place of their own are placed by the program (flag 0x2).
    r += struct.pack('<iiiiii', 13, 0, 14, 0, 15, 0 if at else 2)
    r += struct.pack('<i', 16) + b'\0' + struct.pack('<i', 17) + b'\0'
    r += struct.pack('<i', 18) + struct.pack('<3f', 0, 0, 0) + struct.pack('<i', 19) + struct.pack('<16f', *([0.5] * 16))
    return r + struct.pack('<i', 0)


def room(window, name, active, folder, records):
    body = struct.pack('<i', 22) + struct.pack('<i', 8) + b'PREVIEW!'
    body += struct.pack('<i', 1) + s(window) + struct.pack('<i', 2) + s(name) + struct.pack('<ii', 3, active)
    body += struct.pack('<i', 4) + s(folder) + struct.pack('<i', 5) + s('Blue silence')
    body += struct.pack('<ii', 6, len(records)) + struct.pack('<i', 7) + b''.join(records)
    body += struct.pack('<i', 8) + struct.pack('<iiii', 1, 0, 2, 0)
    body += struct.pack('<i', 9) + struct.pack('<5f', 0.0, -0.2, 0.0, -0.1, -0.09) + struct.pack('<iii', 10, 0, 60)
    for t in range(11, 22):
        body += struct.pack('<i', t) + s('')
    body += struct.pack('<i', 0)
    return b'v1.2' + hashlib.md5(body).hexdigest().encode() + body


if __name__ == '__main__':
    out = sys.argv[1]
    with open(out + '/function-rooms.txt', encoding='latin-1') as given:
        window, desktop, garden = given.read().split('\n')[:3]
    lamps = [record('ModernLamp', 'RoomLight')] * 4
    home = lamps + [record('TestNote', 'Decor', text='Shopping', text2='Milk and bread', colour=(250, 200, 40),
                           at=(-1.5, 1.2)),
                    record('TestPortal', 'Decor', at=(1.5, 1.2)),
                    record('TestFocus', 'Decor', at=(-1.5, -1.5)), record('TestFocusFar', 'Decor', at=(1.5, -1.5))]
    open(out + '/Home.room', 'wb').write(room(window, 'Home', 1, desktop, home))
    open(out + '/Garden.room', 'wb').write(room(window, 'Garden', 0, garden, lamps))
