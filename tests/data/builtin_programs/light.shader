uniform float amount=0.5;
float half_of(float v) {
	return v*0.5;
}
vec3 tint;
tint=vec3(1.0,0.5,0.25);
if (amount>0.5) {
	DIFFUSE=tint*half_of(amount);
} else {
	DIFFUSE=-tint;
}
