// The reference beside BM_SurfaceTool_GenerateTangents: the published
// tangent-space generator built to WebAssembly (npm "mikktspace" 1.1.1) on
// the same wavy grid of 10^5 and 10^6 triangles, under Node 20:
//   npm install mikktspace@1.1.1 && node tangent_reference.js
// Prints the best of five runs per size, in milliseconds.
'use strict';
const { generateTangents } = require('mikktspace');

function grid(triangles) {
	const cells = Math.max(1, Math.floor(triangles * 3 / 6));
	const side = Math.max(1, Math.floor(Math.sqrt(cells)));
	const n = side * side * 6;
	const pos = new Float32Array(n * 3), nrm = new Float32Array(n * 3), uv = new Float32Array(n * 2);
	let k = 0;
	const corner = (x, z) => {
		const h = 0.25 * Math.sin(x * 0.3) * Math.cos(z * 0.2);
		let nx = -0.075 * Math.cos(x * 0.3), ny = 1, nz = 0.05 * Math.sin(z * 0.2);
		const l = Math.hypot(nx, ny, nz);
		pos.set([x, h, z], k * 3);
		nrm.set([nx / l, ny / l, nz / l], k * 3);
		uv.set([x / side, z / side], k * 2);
		k++;
	};
	for (let z = 0; z < side; z++) {
		for (let x = 0; x < side; x++) {
			corner(x, z); corner(x + 1, z + 1); corner(x + 1, z);
			corner(x, z); corner(x, z + 1); corner(x + 1, z + 1);
		}
	}
	return { pos, nrm, uv, triangles: n / 3 };
}

for (const size of [100000, 1000000]) {
	const g = grid(size);
	let best = Infinity;
	for (let i = 0; i < 5; i++) {
		const t0 = process.hrtime.bigint();
		generateTangents(g.pos, g.nrm, g.uv);
		best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e6);
	}
	console.log(`mikktspace (wasm) ${g.triangles} triangles: ${best.toFixed(1)} ms`);
}
