#include "framework_types/smartMarginLineDetection.h"

#include <cstdio>

void meshFeaturesDescriptor::clear()
{
    std::vector<std::uint32_t>().swap(firstVertices);
    firstCurvature = NUX::MESH::ALGO::SURFACE::curvatureDescriptor();
    std::vector<std::vector<std::uint8_t>>().swap(firstMasks);
    std::vector<std::uint32_t>().swap(secondVertices);
    secondCurvature = NUX::MESH::ALGO::SURFACE::curvatureDescriptor();
    std::vector<std::vector<std::uint8_t>>().swap(secondMasks);
    NUX::wstring().swap(name);
}

void marginLinePrecomputeData::clear()
{
    meshFeaturesDescriptor::clear();
    std::vector<std::uint8_t>().swap(jawVertexMask);
    std::vector<std::vector<std::uint8_t>>().swap(toothVertexMasks);
    std::vector<NUX::MESH::EDITING::MODIFIER::polylineDescriptor>().swap(inputPolylines);
    std::vector<NUX::MESH::EDITING::MODIFIER::polylineDescriptor>().swap(outlines);
    std::vector<std::vector<std::uint64_t>>().swap(indexPairs);
    std::vector<std::vector<std::uint32_t>>().swap(indices);
}

bool smartMarginLineDetection::compute(NUX::MESH::EDITING::editMeshNode& mesh, const marginLinePrecomputeData& data,
                                       const polylineDescriptor& input, unsigned int jaw, unsigned int index_,
                                       std::vector<unsigned int>& indices)
{
    polylineDescriptor output;
    indexPairs pairs;
    const bool found = compute(mesh, data, input, jaw, index_, output, pairs, indices);
    return found && !indices.empty();
}

bool smartMarginLineDetection::compute(NUX::MESH::EDITING::editMeshNode& mesh, const marginLinePrecomputeData& data,
                                       const polylineDescriptor& input, unsigned int jaw, unsigned int index_,
                                       polylineDescriptor& output, indexPairs& pairs,
                                       std::vector<unsigned int>& indices)
{
    mesh_ = &mesh;
    precompute = &data;
    flags[mesioDistalFlag] = false;
    labels[2] = "Lower Jaw";
    if (jaw == 0)
        labels[2] = "Upper Jaw";
    index = index_;
    inputLine = input;
    resultLine.clear();
    resultPairs.clear();
    resultIndices.clear();
    computeMarginLineDelegate();
    output = resultLine;
    pairs = resultPairs;
    indices = resultIndices;
    return !resultLine.controlPoints.empty();
}

void smartMarginLineDetection::computeMarginLineDelegate()
{
    std::printf("smartMarginLineDetection::computeMarginLineDelegate: %s tooth %u: no curvature fields, no line "
                "detected\n",
                labels[2].c_str(), index);
}

bool smartMarginLineDetection::filterByInverseCurvature(const NUX::MESH::EDITING::editMeshNode&,
                                                        const polylineDescriptor& line, bool, const NUX::wstring&,
                                                        std::vector<float>& values, std::vector<std::uint8_t>& keep)
{
    values.assign(line.controlPoints.size(), 0.0f);
    keep.assign(line.controlPoints.size(), 1);
    return false;
}
