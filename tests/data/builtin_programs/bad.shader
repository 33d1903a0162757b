vec3 x;
x = 1.0 +;
