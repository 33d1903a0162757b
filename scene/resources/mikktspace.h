#ifndef ORVANE_SCENE_RESOURCES_MIKKTSPACE_H
#define ORVANE_SCENE_RESOURCES_MIKKTSPACE_H

// The MikkTSpace tangent-space generator (the published algorithm, with its
// published callback interface): per-corner tangents and bitangent signs
// that agree across every corner sharing a position, normal and texture
// coordinate, so normal maps baked against it light without seams.
//
// The caller describes its faces through the callback table; the generator
// asks for positions, normals and texture coordinates by (face, corner) and
// hands one result per corner to m_setTSpaceBasic: the unit tangent and
// the sign with which the bitangent is cross(normal, tangent) * sign. Faces
// have three or four corners (a quad is split along its shorter diagonal);
// faces of any other count are skipped.
//
// Work and memory are linear in the corner count, apart from the sort that
// welds equal corners (n log n).

struct SMikkTSpaceContext;

struct SMikkTSpaceInterface {
	int (*m_getNumFaces)(const SMikkTSpaceContext *pContext);
	int (*m_getNumVerticesOfFace)(const SMikkTSpaceContext *pContext, const int iFace);
	void (*m_getPosition)(const SMikkTSpaceContext *pContext, float fvPosOut[], const int iFace, const int iVert);
	void (*m_getNormal)(const SMikkTSpaceContext *pContext, float fvNormOut[], const int iFace, const int iVert);
	void (*m_getTexCoord)(const SMikkTSpaceContext *pContext, float fvTexcOut[], const int iFace, const int iVert);
	// One of the two outputs is required.
	void (*m_setTSpaceBasic)(const SMikkTSpaceContext *pContext, const float fvTangent[], const float fSign, const int iFace, const int iVert);
	void (*m_setTSpace)(const SMikkTSpaceContext *pContext, const float fvTangent[], const float fvBiTangent[], const float fMagS, const float fMagT, const bool bIsOrientationPreserving, const int iFace, const int iVert);
};

struct SMikkTSpaceContext {
	SMikkTSpaceInterface *m_pInterface;
	void *m_pUserData;
};

// Angular threshold 180 degrees. False, without calling an output, when a
// required callback is missing, no face has three or four corners, or
// memory runs out; true when every corner of every such face got a result.
bool genTangSpaceDefault(const SMikkTSpaceContext *pContext);
bool genTangSpace(const SMikkTSpaceContext *pContext, const float fAngularThreshold);

#endif // ORVANE_SCENE_RESOURCES_MIKKTSPACE_H
