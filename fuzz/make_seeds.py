#!/usr/bin/env python3
"""Writes the fuzz targets' starting seeds into a folder per target: files of a Mivo build (the
sample archives, the puzzle's picture, the fonts, the end-to-end scripts) and small hand-made
edge cases. Usage: make_seeds.py BUILD_DIR OUT_DIR (then merge OUT_DIR into fuzz/corpus)."""
import os
import struct
import subprocess
import sys
import tempfile

build, out = sys.argv[1], sys.argv[2]
source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def put(target, name, data):
    os.makedirs(os.path.join(out, target), exist_ok=True)
    if isinstance(data, str):
        data = data.encode('latin-1')
    with open(os.path.join(out, target, name), 'wb') as f:
        f.write(data)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


# Archives: the sample archives, one of them again in the database form, and small plain and
# database archives built by hand.
apps = os.path.join(build, 'apps')
for name in sorted(os.listdir(apps)):
    if name.endswith('.tsk'):
        put('fuzz_archive', name, read(os.path.join(apps, name)))
with tempfile.TemporaryDirectory() as tmp:
    os.makedirs(os.path.join(tmp, 'pics'))
    with open(os.path.join(tmp, 'pics', 'a.bmp'), 'wb') as f:
        f.write(b'BM')
    with open(os.path.join(tmp, 'A.class'), 'wb') as f:
        f.write(b'\xca\xfe\xba\xbe')
    pdb = os.path.join(tmp, 'small.tsk')
    subprocess.run([os.path.join(build, 'tsk'), 'create', '--pdb', pdb, 'A.class=' + tmp + '/A.class',
                    'pics/a.bmp=' + tmp + '/pics/a.bmp'], check=True)
    put('fuzz_archive', 'small-database.tsk', read(pdb))


def plain(entries):
    body, offsets = b'', []
    start = 8 + 4 * (len(entries) + 1)
    for name, content in entries:
        offsets.append(start + len(body))
        body += struct.pack('>H', len(name)) + name + content
    offsets.append(start + len(body))
    return b'Tsk1' + struct.pack('>I', len(entries)) + b''.join(
        struct.pack('>I', o) for o in offsets) + body


put('fuzz_archive', 'empty.tsk', plain([]))
put('fuzz_archive', 'prefix-names.tsk',
    plain([(b'a', b'1'), (b'a.class', b'22'), (b'ab', b''), (b'\xff', b'x')]))
both = bytearray(plain([(b'x', b'y')]) + b'\0' * 80)
both[60:64] = b'Tsk1'
put('fuzz_archive', 'both-forms.tsk', bytes(both))


# BMPs: the puzzle's picture and one small file of each depth.
def bmp(width, height, bits, colours_used=0):
    palette_size = colours_used or (1 << bits)
    row = ((width * bits + 7) // 8 + 3) & ~3
    pixels = bytes((x * 37 + y) & 0xFF for y in range(height) for x in range(row))
    offset = 54 + 4 * palette_size
    palette = b''.join(bytes((i * 7 & 0xFF, i * 3 & 0xFF, i & 0xFF, 0)) for i in range(palette_size))
    return (b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) +
            struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, len(pixels), 0, 0,
                        colours_used, 0) + palette + pixels)


put('fuzz_bmp', 'picture.bmp', read(os.path.join(source, 'apps', 'puzzle', 'picture.bmp')))
put('fuzz_bmp', 'one-bit.bmp', bmp(9, 3, 1))
put('fuzz_bmp', 'four-bit.bmp', bmp(5, 4, 4))
put('fuzz_bmp', 'eight-bit-short-palette.bmp', bmp(3, 2, 8, colours_used=4))
put('fuzz_bmp', 'no-rows.bmp', bmp(7, 0, 8))


# Fonts: x, y, the clip box, the text, then the font file.
def font_input(x, y, clip, text, font):
    return struct.pack('<ii4hB', x, y, *clip, len(text)) + text + font


def font_file(width, height, first, widths=None):
    count = len(widths) if widths else 2
    glyphs = b''
    for w in (widths or [width] * count):
        glyphs += bytes((0xA5 ^ r) & 0xFF for r in range(((w + 7) // 8) * height))
    header = struct.pack('<II8H16s16s', 0x19590214, len(glyphs), width, height, first,
                         first + count - 1, 0 if widths else 1, 0, height - 1, 1, b'tiny', b'fam')
    table = b''.join(struct.pack('<H', w) for w in widths) if widths else b''
    return header + table + glyphs


for name in ('helv11', 'helv11b'):
    put('fuzz_font', name, font_input(3, 2, (0, 0, 39, 19), b'Hello, world!',
                                      read(os.path.join(build, name + '.fnt'))))
put('fuzz_font', 'fixed', font_input(-5, -3, (1, 1, 30, 15), b'ABCA', font_file(6, 5, 65)))
put('fuzz_font', 'proportional',
    font_input(0x7FFFFFF0, -0x80000000, (-3, 2, 100, 7), b'a' * 45 + b'bc', font_file(3, 4, 97, [2, 9, 17])))
put('fuzz_font', 'far-left', font_input(-0x80000000, 0x7FFFFFFF, (0, 0, 39, 19), b'ab' * 30,
                                        font_file(3, 4, 97, [1, 16])))

# GRX20DRV words.
for i, text in enumerate(['memory gw 800 gh 600 nc 256', 'gw 640 gh 480 nc 16', 'nc 64K',
                          'NC 16M gw 161 gh 161', 'nc 32k tw 80 th 25 tc 16', 'sdl gw 100 gh 50',
                          'gw 16384 gh 4096', 'memory gw 1 gh 1', 'tw 3 th 1 nc 2m']):
    put('fuzz_grxdrv', 'mode-%d' % i, text)

# Event scripts: the end-to-end scripts, again without their screenshots, and every command.
for name in sorted(os.listdir(os.path.join(source, 'tests', 'apps'))):
    if name.endswith('.events'):
        text = read(os.path.join(source, 'tests', 'apps', name))
        put('fuzz_events', name, text)
        put('fuzz_events', 'played-' + name,
            b''.join(l for l in text.splitlines(True) if not l.startswith(b'screenshot')))
put('fuzz_events', 'every-command',
    "# all commands\nwait 0x10\nmove 1 2\ndown 300 -5 right\nup 3 4 middle\nkey 'q' 4\n"
    "key 0x16B 8\ntext Hi \xc3\xa9!\nevent 0x81 7 8 0x71 3\nend\nmove 1 1\n")
put('fuzz_events', 'long-waits', 'wait 2147483647\nmove 9 9\nwait 1\nwait 5000\nkey 0x1B\n')

# Command lines: arguments separated by zero bytes.
for i, args in enumerate([['MyApp'], ['/b'], ['/b', 'MyApp'], ['/w', '/h', '100', 'MyApp'],
                          ['/W', '200', 'MyApp'], ['/w', '200', '/bMyApp'],
                          ['/m', '20000x', 'MyApp'], ['MyApp', 'a.tsk', 'b.tsk', ''],
                          ['/s', '600', '/t', '64', 'mivo/ui/Welcome', '"a b.tsk"'],
                          ['/w', '4294967295', '/h', '2147483648', ''],
                          ['/l', '3000', '/m', '100', 'mivo/ui/MainWindow']]):
    put('fuzz_cmdline', 'args-%d' % i, '\0'.join(args))

# Convert: decimal texts, and the first four bytes as an int and a float.
for i, text in enumerate(['-2147483648', '4294967297', '+7', '007', '--1', '-', '12a',
                          '2147483647']):
    put('fuzz_convert', 'text-%d' % i, text)
for i, value in enumerate([0x3F800000, 0x7F7FFFFF, 0xFF800000, 0x7FC00001, 0x80000000, 0x3F7FFFFE,
                           0x00000001]):
    put('fuzz_convert', 'bits-%d' % i, struct.pack('<I', value))
put('fuzz_convert', 'wide-chars', '\x31\x00\x32\x01\x33\x00')


# Ill-typed code for the bytecode target, each kept as 'illtyped-<what>' (merging keeps them): an
# int used as an object or an array after a trip through a field or an array, a monitor on an int,
# members used on objects of another class, an object used before its constructor, a float in
# int arithmetic, an int passed to a native that takes a String. The code check refuses each
# before it runs.
class ClassWriter:
    def __init__(self, name, super_name='java/lang/Object'):
        self.pool, self.keys, self.fields, self.methods = [], {}, [], []
        self.this, self.super = self.cls(name), self.cls(super_name)

    def add(self, key, data):
        if key not in self.keys:
            self.pool.append(data)
            self.keys[key] = len(self.pool)
        return self.keys[key]

    def utf8(self, s):
        b = s.encode('latin-1')
        return self.add(('u', s), b'\x01' + struct.pack('>H', len(b)) + b)

    def cls(self, name):
        return self.add(('c', name), b'\x07' + struct.pack('>H', self.utf8(name)))

    def string(self, s):
        return self.add(('s', s), b'\x08' + struct.pack('>H', self.utf8(s)))

    def member(self, tag, owner, name, desc):
        nat = self.add(('n', name, desc),
                       b'\x0c' + struct.pack('>HH', self.utf8(name), self.utf8(desc)))
        return self.add((tag, owner, name, desc), bytes([tag]) + struct.pack('>HH', self.cls(owner), nat))

    def field_ref(self, owner, name, desc):
        return self.member(9, owner, name, desc)

    def method_ref(self, owner, name, desc):
        return self.member(10, owner, name, desc)

    def field(self, access, name, desc):
        self.fields.append(struct.pack('>HHHH', access, self.utf8(name), self.utf8(desc), 0))

    def method(self, access, name, desc, max_stack, max_locals, code):
        body = struct.pack('>HHI', max_stack, max_locals, len(code)) + code + b'\0\0\0\0'
        self.methods.append(struct.pack('>HHHHHI', access, self.utf8(name), self.utf8(desc), 1,
                                        self.utf8('Code'), len(body)) + body)

    def bytes(self):
        return (b'\xca\xfe\xba\xbe' + struct.pack('>HHH', 3, 45, len(self.pool) + 1) +
                b''.join(self.pool) + struct.pack('>HHHH', 0x21, self.this, self.super, 0) +
                struct.pack('>H', len(self.fields)) + b''.join(self.fields) +
                struct.pack('>H', len(self.methods)) + b''.join(self.methods))


def u16(v):
    return struct.pack('>H', v)


def ill_typed(what, code_of):
    w = ClassWriter('T')
    w.field(0x0009, 'o', 'Ljava/lang/Object;')
    w.field(0x0001, 'x', 'I')
    w.method(0x0001, 'm', '()V', 1, 1, b'\xb1')
    w.method(0x0009, 'run', '()V', 6, 4, code_of(w) + b'\xb1')
    put('fuzz_bytecode', 'illtyped-' + what, bytes([1]) + b'T' + w.bytes())


ill_typed('int-through-object-field', lambda w: (
    b'\x11\x08\xc5' + b'\xb3' + u16(w.field_ref('T', 'o', 'Ljava/lang/Object;')) +
    b'\xb2' + u16(w.field_ref('T', 'o', 'Ljava/lang/Object;')) + b'\xc0' + u16(w.cls('[I')) +
    b'\x03\x2e\x57'))
ill_typed('int-in-object-array', lambda w: (
    b'\x04\xbd' + u16(w.cls('java/lang/Object')) + b'\x59\x03\x11\x08\xc5\x53' +
    b'\x03\x32\xbe\x57'))
ill_typed('int-field-as-array', lambda w: (
    b'\x01\xc0' + u16(w.cls('T')) + b'\xb4' + u16(w.field_ref('T', 'x', 'I')) + b'\x03\x2e\x57'))
ill_typed('monitorenter-on-int', lambda w: b'\x04\xc2')
ill_typed('getfield-on-a-string', lambda w: (
    b'\x12' + bytes([w.string('text')]) + b'\xb4' + u16(w.field_ref('T', 'x', 'I')) + b'\x57'))
ill_typed('invokevirtual-on-a-string', lambda w: (
    b'\x12' + bytes([w.string('text')]) + b'\xb6' + u16(w.method_ref('T', 'm', '()V'))))
ill_typed('object-before-its-constructor', lambda w: (
    b'\xbb' + u16(w.cls('T')) + b'\xb4' + u16(w.field_ref('T', 'x', 'I')) + b'\x57'))
ill_typed('float-in-int-arithmetic', lambda w: b'\x0c\x04\x60\x57')
ill_typed('int-to-a-native-taking-a-string', lambda w: (
    b'\x11\x08\xc5\xb8' + u16(w.method_ref('mivo/sys/Convert', 'toInt', '(Ljava/lang/String;)I')) +
    b'\x57'))
ill_typed('iastore-into-a-byte-array', lambda w: b'\x05\xbc\x08\x03\x04\x4f')
