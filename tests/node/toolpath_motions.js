// Prints every motion that cncjs's toolpath generator makes of a program, one a line:
//   G0|G1 x1 y1 z1 x2 y2 z2            a straight move from (x1 y1 z1) to (x2 y2 z2)
//   G2|G3 x1 y1 z1 x2 y2 z2 cx cy cz   an arc about (cx cy cz)
// in millimetres, whatever the program's units, each program's after a line "program FILE".
// Usage: node toolpath_motions.js PROGRAM...
'use strict';
const fs = require('fs');
const Toolpath = require('gcode-toolpath');

const lines = [];
const put = (motion, points) => {
    lines.push([motion, ...points.flatMap((p) => [p.x, p.y, p.z])].join(' '));
};
for (const file of process.argv.slice(2)) {
    lines.push('program ' + file);
    const toolpath = new Toolpath({
        position: { x: 0, y: 0, z: 0 },
        addLine: (modal, v1, v2) => put(modal.motion, [v1, v2]),
        addArcCurve: (modal, v1, v2, v0) => put(modal.motion, [v1, v2, v0]),
    });
    toolpath.loadFromStringSync(fs.readFileSync(file, 'utf8'));
}
process.stdout.write(lines.join('\n') + '\n');
