#!/usr/bin/env python3
"""Writes the seed corpus of the two fuzz targets (fuzz/corpus/...).

Seeds are valid documents and chunks of the plug-in plus a few damaged ones;
the fuzzers grow the corpus from there. Run from anywhere."""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SPECS = open(os.path.join(HERE, '..', 'plugin', 'param_specs.cpp')).read()
NAMES = re.findall(r'/\* *\d+ \*/ \{"([^"]+)"', SPECS)
assert len(NAMES) == 32, NAMES


def document(values, preset='Init', vendor='Vexmoor', name='Kolvane2'):
    params = ''.join('            <Param name="%s" val="%f" />\n' % (n, v)
                     for n, v in zip(NAMES, values))
    return ('<?xml version="1.0" ?>\n<PresetXMLTree version="1">\n'
            '    <PluginVendor>%s</PluginVendor>\n'
            '    <PluginName>%s</PluginName>\n'
            '    <PluginVersion>v2.0.16</PluginVersion>\n'
            '    <Preset name="%s">\n        <Parameter>\n%s'
            '        </Parameter>\n    </Preset>\n</PresetXMLTree>\n'
            % (vendor, name, preset, params)).encode()


def block(xml):
    inner = len(xml) + 8
    outer = 16 + inner + inner % 2
    data = (b'RIFF' + struct.pack('<ii', outer, 1) + b'QZCMQZCS' +
            struct.pack('<iii', inner, 1, len(xml)) + xml)
    return data + (b'\0' if inner % 2 else b'')


def program(xml):
    return b'tffp' + struct.pack('<i', 0x00010000) + block(xml)


def bank(xml, slot=b'Init'):
    return (b'tffp' + struct.pack('<i', 0x00010000) + struct.pack('<i', len(slot)) +
            slot + b'\x01' + block(xml))


def write(folder, name, data):
    path = os.path.join(HERE, 'corpus', folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), 'wb') as f:
        f.write(data)


defaults = [1, 1, 0, 5, 0, 0, 300, 3400, 0, 0, 0, 0, 300, 3400, 0, 1, 0, 0, 0, 0,
            2, 0, 10, 50, 0, 0, 0, 100, 0, -96, 0, 1]
other = [2.5, 0, 3, 2, 4, 1, 1379, 22049, 7, 1, 5, 1, 1, 10000, 3, 0, 2, 12.5,
         -17.7, 2, 12.575, 6, 0.123, 4999, 1, -3.5, 1, 42, 2999.999, -12, 1500, 0]
xml_default = document(defaults)
xml_other = document(other, preset='Other')

# Host chunks: byte 0 chooses program (0) or bank (1).
write('host_chunk', 'program_defaults', b'\0' + program(xml_default))
write('host_chunk', 'program_other', b'\0' + program(xml_other))
write('host_chunk', 'bank_defaults', b'\1' + bank(xml_default))
write('host_chunk', 'bank_other', b'\1' + bank(xml_other, b'My slot'))
write('host_chunk', 'bare_block', b'\0' + block(xml_other))
write('host_chunk', 'old_bank_version', b'\1' + b'tffp' + struct.pack('<i', 1) + block(xml_other))
write('host_chunk', 'huge_name_length', b'\1tffp' + struct.pack('<ii', 0x00010000, 0x7fffffff) + b'Init\1')
write('host_chunk', 'negative_name_length', b'\1tffp' + struct.pack('<ii', 0x00010000, -4) + b'Init\1')
bad_outer = bytearray(block(xml_other))
bad_outer[4:8] = struct.pack('<i', -8)
write('host_chunk', 'negative_outer_size', b'\0' + bytes(bad_outer))
write('host_chunk', 'truncated_program', b'\0' + program(xml_other)[:200])
write('host_chunk', 'short_tffp', b'\0tffp\0\0')

# Documents.
write('preset_document', 'defaults', xml_default)
write('preset_document', 'other', xml_other)
write('preset_document', 'foreign_vendor', document(other, vendor='Other'))
write('preset_document', 'nan_and_huge', xml_other.replace(b'val="12.575000"', b'val="nan"')
      .replace(b'val="42.000000"', b'val="1e308"').replace(b'val="0.123000"', b'val="-inf"'))
write('preset_document', 'comments_cdata', xml_other.replace(
    b'<Parameter>', b'<Parameter><!-- c --><![CDATA[x]]>', 1))
write('preset_document', 'deep', b'<a>' * 40 + b'</a>' * 40)
write('preset_document', 'declaration_quotes', b'<?xml version="1.0" encoding=\'UTF-8\'?>' + xml_default[22:])
