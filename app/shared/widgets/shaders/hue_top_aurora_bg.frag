#version 440
// Aurora curtains in the four palette colours over a dark night sky, hanging
// from the top edge; audio levels stretch and brighten them, and a soft glow
// sits at the focus point.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    // The 23 values, in order.
    vec2 uSize;
    vec2 uFocus;
    float uTime;
    float uLevel1;
    float uLevel2;
    float uLevel3;
    float uLevel4;
    float uLevel5;
    float uBrightness;
    vec3 uColor0;
    vec3 uColor1;
    vec3 uColor2;
    vec3 uColor3;
};

float band(vec2 p, float offset, float speed, float level)
{
    float wave = sin(p.x * 3.1 + uTime * speed + offset) * 0.08 + sin(p.x * 7.3 - uTime * speed * 0.6 + offset) * 0.03;
    float top = 0.12 + wave + offset * 0.05;
    float reach = 0.35 + level * 0.45;
    float d = (p.y - top) / reach;
    return smoothstep(1.0, 0.0, d) * smoothstep(-0.25, 0.05, d);
}

void main()
{
    vec2 p = qt_TexCoord0;
    vec3 sky = vec3(0.043, 0.075, 0.110);
    vec3 light = vec3(0.0);
    light += uColor0 * band(p, 0.0, 0.35, uLevel1) * 0.45;
    light += uColor1 * band(p, 1.7, 0.28, uLevel2) * 0.35;
    light += uColor2 * band(p, 3.1, 0.42, uLevel3) * 0.30;
    light += uColor3 * band(p, 4.6, 0.22, uLevel4) * 0.25;
    vec2 aspect = vec2(uSize.x / max(uSize.y, 1.0), 1.0);
    vec2 focus = uFocus / max(uSize, vec2(1.0));
    float glow = exp(-length((p - focus) * aspect) * 4.0) * (0.1 + uLevel5 * 0.35);
    light += mix(uColor0, uColor2, 0.5) * glow;
    // Overlapping curtains saturate softly instead of burning out to white.
    light = vec3(1.0) - exp(-light * 1.6);
    vec3 color = sky + light * clamp(0.35 + uBrightness * 0.65, 0.0, 1.0);
    fragColor = vec4(color, 1.0) * qt_Opacity;
}
