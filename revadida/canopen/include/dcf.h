// Concise DCF configuration of booted slaves (0x1F22). Runs inside the stack
// critical section (SDO completion callbacks and the caller of
// check_and_start_node).
#pragma once

#include "cotypes.h"

// One entry of a node's block: the object and the bytes to find in it.
struct CO_DcfRecord {
    uint16_t index = 0;
    uint8_t subIndex = 0;
    uint32_t size = 0;
    const uint8_t* data = nullptr;
};

// Verifies nodeId's objects against its block (2), or starts it at once
// when it has none (1); 0 while another configuration runs.
uint8_t check_and_start_node(struct_CO_Data* d, uint8_t nodeId);
void start_node(struct_CO_Data* d, uint8_t nodeId);
uint8_t start_and_seek_node(struct_CO_Data* d, uint8_t nodeId);
uint8_t init_consise_dcf(struct_CO_Data* d, uint8_t nodeId);
// Takes the next entry of nodeId's block into record; 1 taken, 0 none left
// (an entry whose data would run past the block counts as none).
uint8_t get_next_DCF_data(struct_CO_Data* d, CO_DcfRecord* record, uint8_t nodeId);
uint8_t write_consise_dcf_next_entry(struct_CO_Data* d, uint8_t nodeId);
void CheckSDOAndContinue(struct_CO_Data* d, uint8_t nodeId);
uint8_t SaveNode(struct_CO_Data* d, uint8_t nodeId);
