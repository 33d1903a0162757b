// Writes tangent_reference.txt: a few triangle lists with the tangents the
// reference tangent-space generator gives them. Made with the npm package
// "mikktspace" 1.1.1 under Node 20:
//   npm install mikktspace@1.1.1 && node make_tangent_reference.js
// Each mesh: a line "mesh <name> <corners>", then one line per corner:
// px py pz nx ny nz u v tx ty tz w (float32 values, 9 significant digits).
'use strict';
const fs = require('fs');
const { generateTangents } = require('mikktspace');

function lcg(seed) {
	let s = seed >>> 0;
	return () => {
		s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
		return s / 4294967296;
	};
}

function norm(v) {
	const l = Math.hypot(v[0], v[1], v[2]);
	return l > 0 ? [v[0] / l, v[1] / l, v[2] / l] : v;
}

// corners: [{p, n, uv}], three per triangle
function sphere() {
	const out = [];
	const lats = 8, lons = 12;
	const at = (i, j) => {
		const th = Math.PI * i / lats, ph = 2 * Math.PI * j / lons;
		const p = [Math.sin(th) * Math.cos(ph), Math.cos(th), Math.sin(th) * Math.sin(ph)];
		return { p, n: p, uv: [j / lons, i / lats] };
	};
	for (let i = 0; i < lats; i++) {
		for (let j = 0; j < lons; j++) {
			const a = at(i, j), b = at(i, j + 1), c = at(i + 1, j), d = at(i + 1, j + 1);
			out.push(a, b, d, a, d, c);
		}
	}
	return out;
}

function mirrored_quads() {
	const out = [];
	const v = (x, y, u) => ({ p: [x, y, 0], n: [0, 0, 1], uv: [u, y] });
	// left quad u 0..1, right quad mirrored: u 1..0
	out.push(v(0, 0, 0), v(1, 0, 1), v(1, 1, 1), v(0, 0, 0), v(1, 1, 1), v(0, 1, 0));
	out.push(v(1, 0, 1), v(2, 0, 0), v(2, 1, 0), v(1, 0, 1), v(2, 1, 0), v(1, 1, 1));
	return out;
}

function cube() {
	const out = [];
	const faces = [
		[[0, 0, 1], [1, 0, 0], [0, 1, 0]], [[0, 0, -1], [-1, 0, 0], [0, 1, 0]],
		[[1, 0, 0], [0, 0, -1], [0, 1, 0]], [[-1, 0, 0], [0, 0, 1], [0, 1, 0]],
		[[0, 1, 0], [1, 0, 0], [0, 0, -1]], [[0, -1, 0], [1, 0, 0], [0, 0, 1]],
	];
	for (const [n, u, w] of faces) {
		const c = (a, b) => ({ p: [n[0] + a * u[0] + b * w[0], n[1] + a * u[1] + b * w[1], n[2] + a * u[2] + b * w[2]], n, uv: [(a + 1) / 2, (b + 1) / 2] });
		out.push(c(-1, -1), c(1, -1), c(1, 1), c(-1, -1), c(1, 1), c(-1, 1));
	}
	return out;
}

function jittered_grid() {
	const r = lcg(7);
	const n = 6;
	const pts = [];
	for (let i = 0; i <= n; i++) {
		for (let j = 0; j <= n; j++) {
			const p = [j + (r() - 0.5) * 0.4, (r() - 0.5) * 0.6, i + (r() - 0.5) * 0.4];
			const nn = norm([(r() - 0.5) * 0.3, 1, (r() - 0.5) * 0.3]);
			pts.push({ p, n: nn, uv: [j / n + (r() - 0.5) * 0.05, i / n + (r() - 0.5) * 0.05] });
		}
	}
	const out = [];
	const at = (i, j) => pts[i * (n + 1) + j];
	for (let i = 0; i < n; i++) {
		for (let j = 0; j < n; j++) {
			out.push(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1));
		}
	}
	// A degenerate triangle (two equal positions) on a welded corner, and a
	// triangle whose texture area is zero.
	out.push(at(2, 2), at(2, 2), at(3, 3));
	out.push({ p: [10, 0, 0], n: [0, 1, 0], uv: [0.5, 0.5] }, { p: [11, 0, 0], n: [0, 1, 0], uv: [0.5, 0.5] }, { p: [10, 0, 1], n: [0, 1, 0], uv: [0.5, 0.5] });
	return out;
}

const f = (x) => Math.fround(x).toPrecision(9);
let text = '';
for (const [name, corners] of [['sphere', sphere()], ['mirrored_quads', mirrored_quads()], ['cube', cube()], ['jittered_grid', jittered_grid()]]) {
	const pos = new Float32Array(corners.length * 3), nrm = new Float32Array(corners.length * 3), uv = new Float32Array(corners.length * 2);
	corners.forEach((c, i) => {
		pos.set(c.p, i * 3);
		nrm.set(c.n, i * 3);
		uv.set(c.uv, i * 2);
	});
	const t = generateTangents(pos, nrm, uv);
	text += `mesh ${name} ${corners.length}\n`;
	for (let i = 0; i < corners.length; i++) {
		const row = [pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2], nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2], uv[i * 2], uv[i * 2 + 1], t[i * 4], t[i * 4 + 1], t[i * 4 + 2], t[i * 4 + 3]];
		text += row.map(f).join(' ') + '\n';
	}
}
fs.writeFileSync(__dirname + '/tangent_reference.txt', text);
